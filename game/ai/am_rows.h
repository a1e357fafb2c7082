// The sixty methods as the game registers them: id, name, the names of
// their evaluator, planner and executor ("@0" a handler that does nothing
// and fails, "@1" one that does nothing and succeeds, "default" the shared
// default evaluator) and the class mask.
#pragma once

// Constant input from which am_InitMethods fills the method table. Each row is read once by
// registered(), which compares the handler strings with strcmp and turns them into function
// pointers, and once by am_InitMethods, which copies id, name and mask into an AiMethod. The
// handler strings are labels, not symbols that get looked up, so a new name here does nothing
// until registered() or am_BindBuiltHandlers ties a function to that id. Effects are not part of a
// row; they come from the INI or the definition file.
struct am_MethodRow {
  // Must equal the row's index plus one. The handlers are fetched by loop position while the
  // record is stored under this id, so swapping rows 11 and 12 would give method 12 the handlers
  // of 11.
  int id;
  // Doubles as the section name when the effects are read from the INI, so a changed spelling,
  // even of an odd one, cuts the method off from its section. am_ReadMethodFile later replaces it
  // with the name stored in the definition file.
  const char* name;
  // Only "default" is recognised by registered(). Any other text leaves the evaluator null unless
  // am_BindBuiltHandlers sets it, and am_ChooseMethod skips a method whose evaluator is null.
  const char* eval;
  // A planner returns the id of the method to run, or 0 for none. With "@0" that is 0 each time,
  // so methods 13 and 20 can never win a choice.
  const char* plan;
  // am_ExecuteMethod calls the executor of the id the planner returned, not that of the goal. That
  // is why 18, 21 and 48 can pair a real planner with "@0".
  const char* exec;
  // One bit per class, tested against the person's class byte: 0x19 is 1 + 8 + 16 and admits those
  // three classes. In am_ChooseMethod a miss rules the method out; in a sub-search it only weakens
  // the score, as the default evaluator then divides a main desire by 50 instead of 40.
  unsigned mask;
};

// Order matters beyond the index: both searches compare with >=, so of two equal scores the later
// row wins, and in a sub-search a method without evaluator inherits the scores of the row before
// it. The fixed size rejects a surplus row at compile time, but a missing one would leave null
// strings at the end for strcmp to read.
inline constexpr am_MethodRow am_MethodRows[60] = {
    {1, "DummyUnversehrtheit", "default", "am_PlanDummyUnversehrtheit", "@1", 0x1},
    {2, "DummyBeruf", "default", "am_PlanDummyBeruf", "am_ExecDummyBeruf", 0x1},
    {3, "DummyVergnuegen", "default", "am_PlanDummyVergnuegen", "am_ExecDummyVergnuegen", 0x1},
    {4, "Bildung", "default", "am_PlanBildung", "am_ExecBildung", 0x1},
    {5, "Bildung (Beruf)", "default", "am_PlanBildungBeruf", "am_ExecBildungBeruf", 0x1},
    {6, "DummyRechtschaffenheit", "default", "am_PlanDummyRechtschaffenheit", "am_ExecDummyRechtschaffenheit", 0x1},
    {7, "DummySicherheit", "default", "am_PlanDummySicherheit", "am_ExecDummySicherheit", 0x1},
    {8, "DummyFortpflanzung", "default", "am_PlanDummyFortpflanzung", "am_ExecDummyFortpflanzung", 0x1},
    {9, "Bestechung", "am_EvalBestechung", "am_PlanBestechung", "am_ExecBestechung", 0x19},
    {10, "Amtsbewerbung", "am_EvalAmtsbewerbung", "am_PlanAmtsbewerbung", "am_ExecAmtsbewerbung", 0x1B},
    {11, "Objekt kaufen", "default", "am_PlanObjektKaufen", "am_ExecObjektKaufen", 0x1},
    {12, "Objekt Kaufen (Markt)", "default", "am_PlanObjektKaufenMarkt", "am_ExecObjektKaufenMarkt", 0xFF},
    {13, "Objekt kaufen (AP)", "default", "@0", "@0", 0x1},
    {14, "Raum kaufen", "default", "am_PlanRaumKaufen", "am_ExecRaumKaufen", 0xFF},
    {15, "Repair Building", "default", "am_PlanRepairBuilding", "am_ExecRepairBuilding", 0xFF},
    {16, "Wohnsitz kaufen", "default", "am_PlanWohnsitzKaufen", "am_ExecWohnsitzKaufen", 0x3},
    {17, "Wohnsitz bauen", "default", "am_PlanWohnsitzBauen", "am_ExecWohnsitzBauen", 0x3},
    {18, "Wohnsitz upgraden (Credits)", "default", "am_PlanWohnsitzUpgradenCredits", "@0", 0x3},
    {19, "Betrieb bauen", "default", "am_PlanBetriebBauen", "am_ExecBetriebBauen", 0x3},
    {20, "Betrieb upgraden (AP)", "default", "@0", "@0", 0x3},
    {21, "Betrieb upgraden (Credits)", "default", "am_PlanBetriebUpgradenCredits", "@0", 0x3},
    {22, "Medicus ausfsuchen", "default", "am_PlanMedicusAusfsuchen", "am_ExecMedicusAusfsuchen", 0x3B},
    {23, "Sabotieren", "am_EvalSabotieren", "am_PlanSabotieren", "am_ExecSabotieren", 0x1C3},
    {24, "Verpruegeln", "am_EvalVerpruegeln", "am_PlanVerpruegeln", "am_ExecVerpruegeln", 0x1C9},
    {25, "Buergerrecht", "default", "am_PlanBuergerrecht", "am_ExecBuergerrecht", 0x1B},
    {26, "ApsSparen", "default", "am_PlanApsSparen", "am_ExecApsSparen", 0x1},
    {27, "UseObject (Military)", "default", "am_PlanUseObjectMilitary", "am_ExecUseObjectMilitary", 0x3},
    {28, "UseObject (Ansehen)", "default", "am_PlanUseObjectAnsehen", "am_ExecUseObjectAnsehen", 0x19},
    {29, "UseObject (APS)", "default", "am_PlanUseObjectAPS", "am_ExecUseObjectAPS", 0x39},
    {30, "UseObject (Bildung)", "default", "am_PlanUseObjectBildung", "am_ExecUseObjectBildung", 0x3B},
    {31, "UseObject (Unversehrtheit)", "default", "am_PlanUseObjectUnversehrtheit", "am_ExecUseObjectUnversehrtheit", 0x3F},
    {32, "UseObject (Dynastie)", "default", "am_PlanUseObjectDynastie", "am_ExecUseObjectDynastie", 0x17},
    {33, "UseObject (Gemeinheit)", "default", "am_PlanUseObjectGemeinheit", "am_ExecUseObjectGemeinheit", 0xC9},
    {34, "UseObject (Sicherheit)", "default", "am_PlanUseObjectSicherheit", "am_ExecUseObjectSicherheit", 0x39},
    {35, "Use Parfuem", "am_EvalUseParfuem", "am_PlanUseParfuem", "am_ExecUseParfuem", 0xFF},
    {36, "Use Trank", "am_EvalUseTrank", "am_PlanUseTrank", "am_ExecUseTrank", 0xFF},
    {37, "Spionage", "default", "am_PlanSpionage", "am_ExecSpionage", 0x69},
    {38, "Ablass Kaufen", "default", "am_PlanAblassKaufen", "am_ExecAblassKaufen", 0x39},
    {39, "UseAmt", "default", "am_PlanUseAmt", "am_ExecUseAmt", 0xFF},
    {40, "Drohen", "am_EvalDrohen", "am_PlanDrohen", "am_ExecDrohen", 0x5D},
    {41, "Pamphlete", "am_EvalPamphlete", "am_PlanPamphlete", "am_ExecPamphlete", 0x5D},
    {42, "Anschwaerzen", "default", "am_PlanAnschwaerzen", "am_ExecAnschwaerzen", 0x39},
    {43, "Beleidigen", "am_EvalBeleidigen", "am_PlanBeleidigen", "am_ExecBeleidigen", 0xC9},
    {44, "Erpressen", "am_EvalErpressen", "am_PlanErpressen", "am_ExecErpressen", 0xC9},
    {45, "UsePrivs", "default", "am_PlanUsePrivs", "am_ExecUsePrivs", 0xFF},
    {46, "Buergermeister", "am_EvalBuergermeister", "am_PlanBuergermeister", "am_ExecBuergermeister", 0x39},
    {47, "Baumeister", "default", "am_PlanBaumeister", "am_ExecBaumeister", 0x3B},
    {48, "Buergermeister upgrade", "default", "am_PlanBuergermeisterUpgrade", "@0", 0x39},
    {49, "Buergermeister Rathaus", "default", "am_PlanBuergermeisterRathaus", "am_ExecBuergermeisterRathaus", 0x39},
    {50, "Dunkle Ecke", "am_EvalDunkleEcke", "am_PlanDunkleEcke", "am_ExecDunkleEcke", 0x69},
    {51, "Kredit Nehmen", "default", "am_PlanKreditNehmen", "am_ExecKreditNehmen", 0x7},
    {52, "Change Profession", "am_EvalChangeProfession", "am_PlanChangeProfession", "am_ExecChangeProfession", 0x7},
    {53, "Stammtisch", "default", "am_PlanStammtisch", "am_ExecStammtisch", 0x19},
    {54, "Zunft Preismanipulation", "default", "am_PlanZunftPreismanipulation", "am_ExecZunftPreismanipulation", 0x3},
    {55, "Zunft Aufruhr", "default", "am_PlanZunftAufruhr", "am_ExecZunftAufruhr", 0x43},
    {56, "Zunft Level 3", "default", "am_PlanZunftLevel3", "am_ExecZunftLevel3", 0x4B},
    {57, "Upgrade Zunft", "am_EvalUpgradeZunft", "am_PlanUpgradeZunft", "am_ExecUpgradeZunft", 0x1B},
    {58, "Berufsausbildung", "am_EvalBerufsausbildung", "am_PlanBerufsausbildung", "am_ExecBerufsausbildung", 0x1F},
    {59, "Studium", "default", "am_PlanStudium", "am_ExecStudium", 0x13},
    {60, "Buergermeister Kerker", "default", "am_PlanBuergermeisterKerker", "am_ExecBuergermeisterKerker", 0x39},
};
