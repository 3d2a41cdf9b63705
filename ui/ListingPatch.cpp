// The patch flow of the listing view: the selected line's offset and flags,
// the "Make changes" dialog over the four bytes there, the write into the
// ROM image and the new run that shows the change.
#include "CListingBox.h"
#include "CPatchDialog.h"
#include "FormatTables.h"
#include "Notation.h"
#include "PatchLine.h"
#include "Run.h"
#include "RunWait.h"

#include <optional>

void CListingBox::PatchSelectedLine() {
    // A run reads the image and moves its cursor: nothing is patched while
    // one exists, also in the moments before it sets g_isRunning.
    if (g_isRunning || RunExists())
        return;
    const int selected = GetCurSel();
    CString line;
    if (selected >= 0)
        GetText(selected, line);
    if (line.IsEmpty())
        return; // nothing selected, or the separator line

    // The listing keeps each line's own offset; the text only has to agree
    // with it in some notation (see RecoverLineOffset). Lines whose offset
    // cannot be told for sure, an image without a buffer (a Load whose
    // tables failed) and an offset behind the image's end are declined
    // silently, like the other cases in which the flow does nothing.
    std::optional<uint32_t> stored;
    if (uint32_t offset = 0; GetLineOffset(selected, &offset))
        stored = offset;
    PatchRequest request;
    if (PreparePatch(line.view(), stored, g_offsetMode.load(), g_romImage, &request) !=
        PatchDecline::None)
        return;

    CPatchDialog dialog;
    dialog.m_accIs8Bit = request.accIs8Bit;
    dialog.m_indexIs8Bit = request.indexIs8Bit;
    dialog.m_offset = request.offset;
    dialog.m_bytesInImage = request.bytes.count;
    for (int k = 0; k < PATCH_BYTE_COUNT; ++k)
        dialog.m_bytes[k] = request.bytes.bytes[k];
    const INT_PTR result = dialog.DoModal();
    if (result == 0 || result == -1)
        return; // Cancel, or a dialog that could not be shown

    // No run can start while the dialog is open; should one exist all the
    // same, it ends before the image changes under it.
    StopRunAndWait();
    // Every byte that lies inside the image is written, changed or not (so
    // the image counts as changed); bytes behind its end are not.
    WritePatchBytes(g_romImage, dialog.m_offset, dialog.m_bytes, request.bytes.count);
    if (m_onPatched)
        m_onPatched();
    // The same one-run rule as Start: LaunchRun starts nothing while a run
    // exists, and none can here.
    LaunchWindowRun();
}
