// Names and explanations of the DirectDraw results.
#include <cstdio>
#include <cstring>

#include "dd_vesa.h"

namespace {

// Turns a DirectDraw result code into its symbolic name and a readable sentence. The first lookup
// sorts kRows in place by code, and from then on Find runs a binary search over it. dd_ResultText
// is the way in for callers: it asks Find for the row and formats it into the caller's buffer. A
// new row can go anywhere in the list, since the sort does not depend on the written order, but
// the count asserted after the list must change with it. Because the sort moves rows, the first
// lookup must be finished before another thread starts one.
struct ResultRow {
  dx6_Result code;
  const char* name;
  const char* text;
};

// Builds the code and its name from one word, so the two cannot drift apart: R(GENERIC, ...) gives
// DDERR_GENERIC and "DDERR_GENERIC". The operators # and ## take the argument unexpanded, so a
// macro that happens to share the short word does no harm.
#define R(n, t) {DDERR_##n, "DDERR_" #n, t}
// Sorted by code once at first use; looked up by binary search.
ResultRow kRows[] = {
    R(ALREADYINITIALIZED, "The object was initialised before."),
    R(BLTFASTCANTCLIP, "A fast copy cannot use the clipper attached to the target."),
    R(CANNOTATTACHSURFACE, "This surface cannot be attached to the requested surface."),
    R(CANNOTDETACHSURFACE, "This surface cannot be detached from the requested surface."),
    R(CANTCREATEDC, "No device context could be made for the surface."),
    R(CANTDUPLICATE, "Primary and implicitly made surfaces cannot be duplicated."),
    R(CANTLOCKSURFACE, "The surface cannot be locked for direct access."),
    R(CANTPAGELOCK, "The surface could not be locked in memory."),
    R(CANTPAGEUNLOCK, "The surface could not be unlocked from memory."),
    R(CLIPPERISUSINGHWND, "The clipper follows a window; a clip list cannot be set on it."),
    R(COLORKEYNOTSET, "No source colour key has been set."),
    R(CURRENTLYNOTAVAIL, "The support asked for is not available at the moment."),
    R(DCALREADYCREATED, "A device context was already handed out for this surface."),
    R(DEVICEDOESNTOWNSURFACE, "The surface belongs to another DirectDraw device."),
    R(DIRECTDRAWALREADYCREATED, "A DirectDraw object for this driver exists already in this process."),
    R(EXCEPTION, "The call ran into an exception."),
    R(EXCLUSIVEMODEALREADYSET, "Another program already holds exclusive mode."),
    R(EXPIRED, "The data is no longer valid."),
    R(GENERIC, "Generic failure."),
    R(HEIGHTALIGN, "The height of the rectangle is not aligned as the device needs."),
    R(HWNDALREADYSET, "The window of the cooperative level cannot change while surfaces or palettes exist."),
    R(HWNDSUBCLASSED, "The window is subclassed by DirectDraw, so its state cannot be restored."),
    R(IMPLICITLYCREATED, "A surface made with another one cannot be restored on its own."),
    R(INCOMPATIBLEPRIMARY, "The primary surface does not match the existing primary."),
    R(INVALIDCAPS, "The capabilities asked for are not valid."),
    R(INVALIDCLIPLIST, "The clip list is not usable."),
    R(INVALIDDIRECTDRAWGUID, "The device identifier names no DirectDraw driver."),
    R(INVALIDMODE, "The display mode is not supported."),
    R(INVALIDOBJECT, "The object given is not a valid DirectDraw object."),
    R(INVALIDPARAMS, "One or more of the arguments are not valid."),
    R(INVALIDPIXELFORMAT, "The pixel format is not valid for this use."),
    R(INVALIDPOSITION, "The overlay position is not valid."),
    R(INVALIDRECT, "The rectangle is not valid."),
    R(INVALIDSTREAM, "The stream given is not valid."),
    R(INVALIDSURFACETYPE, "The surface is of the wrong type for this call."),
    R(LOCKEDSURFACES, "Surfaces are still locked, so the call cannot go on."),
    R(MOREDATA, "The buffer is too small for the data."),
    R(NO3D, "No 3D hardware or emulation is present."),
    R(NOALPHAHW, "No alpha blending hardware is present."),
    R(NOBLTHW, "No blter."),
    R(NOCLIPLIST, "No clip list is available."),
    R(NOCLIPPERATTACHED, "No clipper is attached to the surface."),
    R(NOCOLORCONVHW, "No colour conversion hardware is present."),
    R(NOCOLORKEY, "The surface has no colour key."),
    R(NOCOLORKEYHW, "No hardware support for the destination colour key is present."),
    R(NOCOOPERATIVELEVELSET, "The call needs the cooperative level to be set first."),
    R(NODC, "No device context exists for the surface."),
    R(NODDROPSHW, "No hardware support for raster operations is present."),
    R(NODIRECTDRAWHW, "The hardware does not support DirectDraw."),
    R(NODIRECTDRAWSUPPORT, "The display driver does not support DirectDraw."),
    R(NOEMULATION, "Software emulation is not available."),
    R(NOEXCLUSIVEMODE, "Operation requires the application to have exclusive mode but the application does not have exclusive mode."),
    R(NOFLIPHW, "Flipping visible surfaces is not supported."),
    R(NOFOCUSWINDOW, "A full-screen mode needs a focus window."),
    R(NOGDI, "No window system support is present."),
    R(NOHWND, "The clipper or the cooperative level has no window."),
    R(NOMIPMAPHW, "No mip-map hardware is present."),
    R(NOMIRRORHW, "No mirroring hardware is present."),
    R(NONONLOCALVIDMEM, "No non-local video memory is available."),
    R(NOOPTIMIZEHW, "Optimised surfaces are not supported."),
    R(NOOVERLAYDEST, "The overlay has no destination."),
    R(NOOVERLAYHW, "No overlay hardware is present."),
    R(NOPALETTEATTACHED, "No palette is attached to the surface."),
    R(NOPALETTEHW, "No hardware support for palettes of this size is present."),
    R(NORASTEROPHW, "No hardware support for this raster operation is present."),
    R(NOROTATIONHW, "No rotation hardware is present."),
    R(NOSTRETCHHW, "No hardware support for stretching is present."),
    R(NOT4BITCOLOR, "The surface does not use a 4-bit palette."),
    R(NOT4BITCOLORINDEX, "The surface does not use a 4-bit indexed palette."),
    R(NOT8BITCOLOR, "The surface does not use an 8-bit palette."),
    R(NOTAOVERLAYSURFACE, "The surface is not an overlay."),
    R(NOTEXTUREHW, "No texture mapping hardware is present."),
    R(NOTFLIPPABLE, "The surface is not part of a flip chain."),
    R(NOTFOUND, "The item asked for was not found."),
    R(NOTINITIALIZED, "The object was not initialised."),
    R(NOTLOADED, "The surface is optimised and has no memory yet."),
    R(NOTLOCKED, "The surface was not locked."),
    R(NOTPAGELOCKED, "The surface was not locked in memory."),
    R(NOTPALETTIZED, "The surface does not use a palette."),
    R(NOVSYNCHW, "No hardware support for vertical blank operations is present."),
    R(NOZBUFFERHW, "No hardware support for Z-buffers is present."),
    R(NOZOVERLAYHW, "Overlays cannot be ordered in depth by the hardware."),
    R(OUTOFCAPS, "The hardware needed is already in use."),
    R(OUTOFMEMORY, "There is not enough memory for the call."),
    R(OUTOFVIDEOMEMORY, "DirectDraw does not have enough video memory to perform the operation."),
    R(OVERLAPPINGRECTS, "Source and destination rectangles overlap on one surface."),
    R(OVERLAYCANTCLIP, "The hardware cannot clip overlays."),
    R(OVERLAYCOLORKEYONLYONEACTIVE, "Only one colour key can be active on an overlay."),
    R(OVERLAYNOTVISIBLE, "The overlay is hidden."),
    R(PALETTEBUSY, "The palette is locked by another thread."),
    R(PRIMARYSURFACEALREADYEXISTS, "A primary surface exists already."),
    R(REGIONTOOSMALL, "The region given to the clipper is too small."),
    R(SURFACEALREADYATTACHED, "The surface is attached already."),
    R(SURFACEALREADYDEPENDENT, "The surface depends on the other one already."),
    R(SURFACEBUSY, "The surface is locked and cannot be used now."),
    R(SURFACEISOBSCURED, "The surface is hidden and cannot be reached."),
    R(SURFACELOST, "Access to this surface is being refused because the surface is gone. The DIRECTDRAWSURFACE object representing this surface should have Restore called on it."),
    R(SURFACENOTATTACHED, "The surface is not attached."),
    R(TOOBIGHEIGHT, "The height asked for is too large."),
    R(TOOBIGSIZE, "The size asked for is too large."),
    R(TOOBIGWIDTH, "The width asked for is too large."),
    R(UNSUPPORTED, "Action not supported."),
    R(UNSUPPORTEDFORMAT, "The pixel format is not supported."),
    R(UNSUPPORTEDMASK, "The colour mask is not supported."),
    R(UNSUPPORTEDMODE, "The display mode is not supported."),
    R(VERTICALBLANKINPROGRESS, "A vertical blank is in progress."),
    R(VIDEONOTACTIVE, "The video port is not active."),
    R(WASSTILLDRAWING, "Informs DirectDraw that the previous Blt which is transfering information to or from this Surface is incomplete."),
    R(WRONGMODE, "This surface can not be restored because it was created in a different mode."),
    R(XALIGN, "The rectangle is not aligned horizontally as the device needs."),
};
#undef R
constexpr int kRowCount = (int)(sizeof kRows / sizeof kRows[0]);
// Stops the build when a row is added or dropped and this number is not changed. The loops go by
// kRowCount, so they need no change of their own.
static_assert(kRowCount == 110);

// Static storage starts as false, so the first lookup finds the table unsorted. Nothing here sets
// it back.
bool s_Sorted;

// Works inside kRows, which is why the array cannot be const. At the start of each pass the rows
// before i are in order, and the pass puts row i in its place among them.
void SortRows() {
  // Insertion sort: 110 rows, once.
  for (int i = 1; i < kRowCount; i++) {
    // The copy is needed because shifting larger rows up overwrites place i.
    ResultRow r = kRows[i];
    int j = i - 1;
    // j is tested before kRows[j] is read, so a row smaller than all those before it stops at -1
    // and goes to place 0. The strict comparison leaves rows of equal code in their written order.
    while (j >= 0 && kRows[j].code > r.code) {
      kRows[j + 1] = kRows[j];
      j--;
    }
    // With codes 5, 9, 7 the last pass moves 9 up to place 2, stops at 5 with j = 0, and puts 7
    // into place 1.
    kRows[j + 1] = r;
  }
  // Set after the last row is placed, because Find skips the sort as soon as this is true.
  s_Sorted = true;
}

// Returns null for a code that has no row. A returned pointer stays good, as the rows do not move
// after the one sort. With 110 rows at most 7 are compared, since 2 to the power of 7 is 128.
const ResultRow* Find(dx6_Result code) {
  if (!s_Sorted) SortRows();
  // Both ends are inclusive: if the code is in the table, it lies between lo and hi, and lo above
  // hi means nothing is left to search.
  int lo = 0, hi = kRowCount - 1;
  while (lo <= hi) {
    // The first probe is (0 + 109) / 2 = 54. For a larger code the range becomes 55 to 109 and the
    // next probe is 82.
    int mid = (lo + hi) / 2;
    if (kRows[mid].code == code) return &kRows[mid];
    // This must order codes the same way as SortRows; a signed comparison in one and an unsigned
    // one in the other would make the search miss rows. Stepping past mid shrinks the range each
    // time, so the loop ends.
    if (kRows[mid].code < code) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

}  // namespace

// Hands back the buffer it was given, so the call can stand directly among the arguments of a
// print call. A null buffer comes back as null, and a size below 1 leaves the buffer untouched.
const char* dd_ResultText(dx6_Result r, char* buffer, int size) {
  if (!buffer || size < 1) return buffer;
  // Emptied before the lookup, so DD_OK and a code without a row both give an empty string instead
  // of old contents. A caller can test the first character to see whether there is a text.
  buffer[0] = 0;
  // Success leaves before Find and so does not set off the sort.
  if (r == DD_OK) return buffer;
  const ResultRow* row = Find(r);
  // snprintf cuts the text to the size and still ends it with a zero. With a size of 14,
  // DDERR_NOBLTHW leaves only its name, which is 13 characters long.
  if (row) snprintf(buffer, (size_t)size, "%s: %s", row->name, row->text);
  return buffer;
}

void dd_ErrorString(const char* file, int line, const char* call) {
  (void)file;
  (void)line;
  (void)call;
  // Larger than the longest name and sentence in kRows together, so no row is cut short here.
  char text[1024];
  dd_ResultText(dd_Result, text, sizeof text);
}
