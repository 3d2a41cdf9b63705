// The session's traced rows as the traced view reads them.
#pragma once

#include "RowSource.h"

#include <memory>

class Session;

// The rows of `session`'s trace, written in `notation` (OffsetMode: file
// offsets, or bus addresses of the session's map). Valid until the session
// next changes; the view is given new rows then. Where `previous` (rows
// made by this function, or null) still has the places of every row (the
// same trace, labels at the same offsets and of the same shapes, comments
// at the same offsets), its row records are shared rather than built again.
std::shared_ptr<const RowSource> MakeSessionRows(const Session& session, unsigned notation,
                                                 const RowSource* previous = nullptr);
