// The patch flow up to the "Make changes" dialog and its Cancel, in the
// real main window: which bytes and previews the dialog shows, how typing
// and choosing change them, and when no dialog shows at all. (OK, which
// starts a run thread, is tested with the run tests.)
#include "Export.h"
#include "GuiFixture.h"
#include "Run.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace commands_test;

namespace {

const QString MAKE_CHANGES = QStringLiteral("Make changes");

// The controls of an open "Make changes" dialog.
struct PatchView {
    explicit PatchView(QWidget* shown) : dialog(shown) {
        list = ControlAs<QComboBox>(shown, IDC_OPCODE_LIST);
        const int ids[4] = {IDC_BYTE0, IDC_BYTE1, IDC_BYTE2, IDC_BYTE3};
        for (int k = 0; k < 4; ++k)
            field[k] = ControlAs<QLineEdit>(dialog, ids[k]);
    }
    bool Complete() const { return list && field[0] && field[1] && field[2] && field[3]; }
    QStringList Fields() const {
        return {field[0]->text(), field[1]->text(), field[2]->text(), field[3]->text()};
    }
    // What item `opcode` shows before its filler.
    std::string Item(int opcode) const {
        const CString text = CWnd::FromQString(list->itemText(opcode));
        return std::string(ExportText(text.view()));
    }
    void Cancel() const { PressKey(dialog, Qt::Key_Escape); }

    QWidget* dialog;
    QComboBox* list = nullptr;
    QLineEdit* field[4] = {};
};

// A loaded ROM whose bytes at `at` are `code`, the rest 0x11; the image
// then holds no unsaved change.
void LoadRomWith(const TempDir& dir, uint32_t size, uint32_t at, const Bytes& code) {
    Bytes rom(size, 0x11);
    std::copy(code.begin(), code.end(), rom.begin() + at);
    ASSERT_TRUE(LoadRomBytes(dir / "rom.sfc", rom));
    ASSERT_TRUE(LoadShippedTables());
    ASSERT_TRUE(g_romImage.Save());
}

// Lists the range in hexadecimal with the given default flags.
void ListHex(CMainDialog& window, const char* start, const char* end, bool acc8, bool index8) {
    ChooseOffsetMode(window, OFFSET_HEX);
    TypeInto(Control(window.m_hWnd, IDC_START_OFFSET), start);
    TypeInto(Control(window.m_hWnd, IDC_END_OFFSET), end);
    SetCheck(window, IDC_ACC_8BIT, acc8);
    SetCheck(window, IDC_INDEX_8BIT, index8);
    RunHere(window);
}

std::string Row(CMainDialog& window, int index) {
    CString text;
    window.m_listing.GetText(index, text);
    return text.str();
}

// Hexadecimal notation, the line of A9 05 at 0x8000 followed by 00 and 5C:
// the dialog opens on A9 05 00 5C with item 0xA9 selected; Escape cancels,
// and nothing is written or run.
TEST(PatchDialog, OpensOnTheLinesFourBytes) {
    TempDir dir;
    LoadRomWith(dir, 0x8010, 0x8000, {0xA9, 0x05, 0x00, 0x5C});
    for (bool byMouse : {false, true}) {
        SCOPED_TRACE(byMouse ? "double click" : "Enter");
        RunInMainWindow([&](CMainDialog& window) {
            ListHex(window, "8000", "8000", true, true);
            ASSERT_EQ(window.m_listing.GetCount(), 1);
            ASSERT_EQ(Row(window, 0).substr(0, 16), "00/8000: A9 05  ");
            auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
                PatchView view(dialog);
                ASSERT_TRUE(view.Complete());
                EXPECT_EQ(view.Fields(), QStringList({"A9", "05", "00", "5C"}));
                EXPECT_EQ(view.list->count(), 256);
                EXPECT_EQ(view.list->currentIndex(), 0xA9);
                EXPECT_EQ(view.Item(0xA9), "LDA #$05");
                EXPECT_EQ(view.Item(0xEA), "NOP ");
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(view.field[k]->maxLength(), 2);
                view.Cancel();
            });
            if (byMouse)
                DoubleClickRow(window, 0);
            else
                EnterOnRow(window, 0);
            EXPECT_TRUE(*shown);
            EXPECT_FALSE(g_romImage.IsDirty());
            EXPECT_FALSE(RunExists());
            EXPECT_EQ(window.m_listing.GetCount(), 1);
            EXPECT_EQ(window.m_listing.GetCurSel(), 0);
        });
    }
    g_romImage.Unload();
}

// A line whose M digit is 0 and X digit 1: the flag-dependent immediates
// whose low four bits are 8 to 15 preview two bytes, the others one.
TEST(PatchDialog, PreviewsFollowTheLinesFlags) {
    TempDir dir;
    LoadRomWith(dir, 0x8010, 0x8000, {0xA9, 0x05, 0x00, 0x5C});
    RunInMainWindow([&](CMainDialog& window) {
        ListHex(window, "8000", "8000", false, true);
        ASSERT_EQ(Row(window, 0).substr(0, 16), "00/8000: A9 05 0");
        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
            PatchView view(dialog);
            ASSERT_TRUE(view.Complete());
            EXPECT_EQ(view.Fields(), QStringList({"A9", "05", "00", "5C"}));
            EXPECT_EQ(view.Item(0xA9), "LDA #$0005");
            EXPECT_EQ(view.Item(0x29), "AND #$0005");
            EXPECT_EQ(view.Item(0xA2), "LDX #$05");
            EXPECT_EQ(view.Item(0xE0), "CPX #$05");
            EXPECT_EQ(view.Item(0xE2), "SEP #$05");
            view.Cancel();
        });
        EnterOnRow(window, 0);
        EXPECT_TRUE(*shown);
    });
    g_romImage.Unload();
}

// Choosing item 0xEA sets the first field to EA; typing ea shows EA and
// selects item 0xEA; G or an empty field gives 00, F gives 0F; the
// previews follow every typed byte.
TEST(PatchDialog, TypingAndChoosingSetTheBytes) {
    TempDir dir;
    LoadRomWith(dir, 0x8010, 0x8000, {0xA9, 0x05, 0x00, 0x5C});
    RunInMainWindow([&](CMainDialog& window) {
        ListHex(window, "8000", "8000", true, true);
        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
            PatchView view(dialog);
            ASSERT_TRUE(view.Complete());
            // Chosen by keyboard in the list: the arrow keys from 0xA9 to 0xEA.
            view.list->setFocus();
            for (int i = 0xA9; i < 0xEA; ++i)
                QTest::keyClick(view.list, Qt::Key_Down);
            EXPECT_EQ(view.list->currentIndex(), 0xEA);
            EXPECT_EQ(view.field[0]->text(), "EA");

            TypeInto(view.field[0], "a9");
            EXPECT_EQ(view.field[0]->text(), "A9");
            EXPECT_EQ(view.list->currentIndex(), 0xA9);
            TypeInto(view.field[0], "ea");
            EXPECT_EQ(view.field[0]->text(), "EA");
            EXPECT_EQ(view.list->currentIndex(), 0xEA);

            // The dialog says which offset it edits, in the listing's notation.
            auto* note = ControlAs<QLabel>(dialog, IDC_PATCH_NOTE);
            auto* ok = ControlAs<QPushButton>(dialog, IDOK);
            ASSERT_NE(note, nullptr);
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(note->text(), "Offset 00/8000");
            // Text that is no byte is refused: the field is marked, the note
            // says why, OK is disabled and the byte keeps its last value.
            const struct {
                const char* typed;
                const char* preview; // of opcode 0xAD with byte 2 still 00
                bool valid;
            } cases[] = {{"34", "LDA $0034", true},  {"G", "LDA $0034", false},
                         {"F", "LDA $000F", true},   {"7e", "LDA $007E", true},
                         {"ZZ", "LDA $007E", false}, {"", "LDA $007E", false}};
            for (const auto& c : cases) {
                SCOPED_TRACE(c.typed);
                TypeInto(view.field[1], c.typed);
                EXPECT_EQ(view.field[1]->text(), QString(c.typed).toUpper());
                EXPECT_EQ(view.Item(0xAD), c.preview);
                EXPECT_EQ(view.list->currentIndex(), 0xEA); // the opcode stays
                EXPECT_EQ(ok->isEnabled(), c.valid);
                EXPECT_EQ(view.field[1]->property("zova.marked").toBool(), !c.valid);
                EXPECT_EQ(note->text().toStdString(),
                          c.valid ? "Offset 00/8000"
                                  : "Offset 00/8000: byte 1 must be 1 or 2 hex digits");
            }
            // Enter (OK's key) does not end the dialog either.
            QTest::keyClick(view.field[1], Qt::Key_Return);
            Pump(50);
            EXPECT_TRUE(dialog->isVisible());
            TypeInto(view.field[1], "7E");
            EXPECT_TRUE(ok->isEnabled());
            // At most two characters.
            TypeInto(view.field[2], "123");
            EXPECT_EQ(view.field[2]->text(), "12");
            EXPECT_EQ(view.Item(0xAD), "LDA $127E");
            view.Cancel();
        });
        EnterOnRow(window, 0);
        EXPECT_TRUE(*shown);
        // Cancel: nothing of it reaches the image.
        EXPECT_FALSE(g_romImage.IsDirty());
        EXPECT_EQ(g_romImage.Data()[0x8000], 0xA9);
        EXPECT_EQ(g_romImage.Data()[0x8001], 0x05);
    });
    g_romImage.Unload();
}

// Hexadecimal notation, a line at 0x1000 with the bytes 80 FE FF 00: the
// 8-bit branch previews target 1000, the 16-bit one 1001.
TEST(PatchDialog, RelativeTargetsCountFromBehindEachCandidate) {
    TempDir dir;
    LoadRomWith(dir, 0x1010, 0x1000, {0x80, 0xFE, 0xFF, 0x00});
    RunInMainWindow([&](CMainDialog& window) {
        ListHex(window, "1000", "1000", true, true);
        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
            PatchView view(dialog);
            ASSERT_TRUE(view.Complete());
            EXPECT_EQ(view.Item(0x80), "BRA 1000");
            EXPECT_EQ(view.Item(0xD0), "BNE 1000");
            EXPECT_EQ(view.Item(0x82), "BRL 1001");
            view.Cancel();
        });
        EnterOnRow(window, 0);
        EXPECT_TRUE(*shown);
    });
    g_romImage.Unload();
}

// Tab goes from the opcode list through the four fields to OK and Cancel.
TEST(PatchDialog, TabOrderRunsAlongTheRow) {
    TempDir dir;
    LoadRomWith(dir, 0x8010, 0x8000, {0xEA, 0xEA, 0xEA, 0xEA});
    RunInMainWindow([&](CMainDialog& window) {
        ListHex(window, "8000", "8000", true, true);
        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
            PatchView view(dialog);
            ASSERT_TRUE(view.Complete());
            std::vector<int> order;
            for (int i = 0; i < 7; ++i) {
                QWidget* focus = QApplication::focusWidget();
                ASSERT_NE(focus, nullptr);
                order.push_back(focus->property("zova.ctrlid").toInt());
                PressKey(dialog, Qt::Key_Tab);
            }
            EXPECT_EQ(order, (std::vector<int>{IDC_OPCODE_LIST, IDC_BYTE0, IDC_BYTE1, IDC_BYTE2,
                                               IDC_BYTE3, IDOK, IDCANCEL}));
            view.Cancel();
        });
        EnterOnRow(window, 0);
        EXPECT_TRUE(*shown);
    });
    g_romImage.Unload();
}

// The notation changed since the listing was written: the line's text now
// reads as another offset, but the dialog shows the bytes of the line's own.
TEST(PatchDialog, ShowsTheLinesOwnBytesAfterAChangeOfNotation) {
    TempDir dir;
    LoadRomWith(dir, 0x8010, 0x8000, {0xA9, 0x05, 0x00, 0x5C});
    RunInMainWindow([&](CMainDialog& window) {
        ListHex(window, "8000", "8000", true, true);
        ChooseOffsetMode(window, OFFSET_LOROM); // "008000" now reads as offset 0
        ASSERT_EQ(g_offsetMode.load(), OFFSET_LOROM);
        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
            PatchView view(dialog);
            ASSERT_TRUE(view.Complete());
            EXPECT_EQ(view.Fields(), QStringList({"A9", "05", "00", "5C"}));
            view.Cancel();
        });
        EnterOnRow(window, 0);
        EXPECT_TRUE(*shown);
    });
    g_romImage.Unload();
}

// An instruction in the last two bytes of the image: the two fields behind
// the end stay empty and cannot be typed into.
TEST(PatchDialog, BytesBehindTheImagesEndStayEmpty) {
    TempDir dir;
    LoadRomWith(dir, 0x1002, 0x1000, {0xAD, 0x34});
    RunInMainWindow([&](CMainDialog& window) {
        ListHex(window, "1000", "1001", true, true);
        ASSERT_GE(window.m_listing.GetCount(), 1);
        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
            PatchView view(dialog);
            ASSERT_TRUE(view.Complete());
            EXPECT_EQ(view.Fields(), QStringList({"AD", "34", "", ""}));
            EXPECT_TRUE(view.field[1]->isEnabled());
            EXPECT_FALSE(view.field[2]->isEnabled());
            EXPECT_FALSE(view.field[3]->isEnabled());
            EXPECT_EQ(view.Item(0xAD), "LDA $  34");
            view.Cancel();
        });
        EnterOnRow(window, 0);
        EXPECT_TRUE(*shown);
    });
    g_romImage.Unload();
}

// No dialog: the separator line, no line selected, and a listing whose ROM
// went with a Load in which a table was missing.
TEST(PatchDialog, DoesNotOpenWhereThereIsNothingToPatch) {
    TempDir dir;
    LoadRomWith(dir, 0x8010, 0x8000, {0x60, 0xEA}); // RTS, then a separator line
    TempDir noTables;
    RunInMainWindow([&](CMainDialog& window) {
        ListHex(window, "8000", "8001", true, true);
        ASSERT_EQ(window.m_listing.GetCount(), 3);
        ASSERT_EQ(Row(window, 1), "");
        auto expectNoDialog = [&](const char* what, const std::function<void()>& action) {
            SCOPED_TRACE(what);
            auto shown = WhenDialogShows(
                MAKE_CHANGES, [](QWidget* d) { PressKey(d, Qt::Key_Escape); }, 300);
            action();
            Pump(400);
            EXPECT_FALSE(*shown);
        };
        expectNoDialog("separator line", [&] { EnterOnRow(window, 1); });
        expectNoDialog("separator line, double click", [&] { DoubleClickRow(window, 1); });
        expectNoDialog("nothing selected", [&] { EnterOnRow(window, -1); });

        // A Load whose tables are missing: the image holds no buffer, and
        // the listing of the earlier image is gone with it.
        const std::string rom = g_romImage.GetPath().str();
        UseProgramDir(noTables.Path());
        AnswerFileDialogs(rom);
        window.OnLoad();
        ASSERT_FALSE(g_romImage.HasBuffer());
        EXPECT_EQ(window.m_listing.GetCount(), 0);
        expectNoDialog("image without buffer", [&] { EnterOnRow(window, 0); });
        EXPECT_FALSE(g_romImage.IsDirty());
    });
}

} // namespace
