// The patch flow of the listing view. NOT DONE YET: the double click and
// Enter already arrive here; the flow itself (the "Make changes" dialog, the
// write into the ROM image and the new run) is still to be written.
#include "CListingBox.h"

void CListingBox::PatchSelectedLine() {}
