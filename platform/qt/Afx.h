// The dialog framework on Qt 6 Widgets: everything app/ and ui/ include.
#pragma once

#include "AfxTypes.h"
#include "CDC.h"
#include "CDialog.h"
#include "CFileDialog.h"
#include "CWinApp.h"
#include "CWnd.h"
#include "Controls.h"
#include "DataExchange.h"
#include "MessageMap.h"
#include "Resources.h"
