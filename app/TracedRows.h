// The session's traced rows as the traced view reads them.
#pragma once

#include "RowSource.h"

#include <memory>

class Session;

// The rows of `session`'s trace, written in `notation` (OffsetMode: file
// offsets, or bus addresses of the session's map). Valid until the session
// next changes; the view is given new rows then.
std::shared_ptr<const RowSource> MakeSessionRows(const Session& session, unsigned notation);
