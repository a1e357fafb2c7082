// The law books of the town hall's chancellery.
#pragma once

// The panel of a law book: 273 penal law, 274 taxes, 275 the constitution.
void ob_Gesetzbuch(int book);
