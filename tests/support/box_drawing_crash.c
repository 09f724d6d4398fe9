/* Preloaded into glimor by a test: the box process crashes when Tk draws the
 * box's text (through Xft); every other process draws as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>

static int inBoxProcess;

/* The box process is glimor started with this variable; glimor removes it
 * from its environment once it has read it, so it is read first. */
__attribute__((constructor)) static void NoteImage(void) {
  inBoxProcess = getenv("GLIMOR_BOX_IMAGE") != NULL;
}

static int *volatile nullPointer = NULL;

/* Xft's function of that name, its structures taken as opaque pointers. */
void XftDrawGlyphFontSpec(void *draw, const void *color, const void *glyphs, int count) {
  typedef void Draw(void *, const void *, const void *, int);
  Draw *next;
  if (inBoxProcess) *nullPointer = 1;
  next = (Draw *)dlsym(RTLD_NEXT, "XftDrawGlyphFontSpec");
  if (next != NULL) next(draw, color, glyphs, count);
}
