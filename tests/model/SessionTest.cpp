// The session over the tracer's fixtures: a ROM and its project opened,
// traced and looked up both ways; each edit changes what it should, undoes
// and redoes, and keeps the unsaved-changes flag right; a project for
// another ROM or one that cannot be read is never taken or written over
// without being told to.
#include "Session.h"
#include "TableSet.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ByteVector = test_files::Bytes;
using test_files::ReadFile;
using test_files::ReadText;
using test_files::TempDir;
using test_files::WriteText;

std::string Fixture(const char* name) {
    return std::string(ZOVA_TRACE_FIXTURE_DIR) + "/" + name;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadShippedTables());
        tables = std::make_unique<DecoderTables>();
        tables->Load();
        session = std::make_unique<Session>(*tables);
    }
    // Opens fixture `name` with a new project and traces it.
    void Open(const char* name) {
        std::string error;
        ASSERT_TRUE(session->OpenRom(ReadFile(Fixture(name)), &error)) << error;
        session->Retrace();
    }
    // The offset the label `name` names (fails the test when none).
    uint32_t At(const char* name) {
        uint32_t offset = 0xFFFFFFFF;
        EXPECT_TRUE(session->FindLabel(name, &offset)) << name;
        return offset;
    }
    std::unique_ptr<DecoderTables> tables;
    std::unique_ptr<Session> session;
    TempDir dir{"session"};
};

TEST_F(SessionTest, OpensTracesAndLooksUpBothWays) {
    Open("lorom.sfc");
    EXPECT_EQ(session->Map(), ROM_MAP_LOROM);
    EXPECT_TRUE(session->HeaderValid());
    EXPECT_GT(session->Result().instructions, 50u);
    const uint32_t reset = At("RESET");
    EXPECT_EQ(reset, 0u);
    ASSERT_NE(session->LabelAt(reset), nullptr);
    EXPECT_EQ(*session->LabelAt(reset), "RESET");
    EXPECT_EQ(session->Result().Kind(reset), TRACE_OPCODE);
    uint32_t none;
    EXPECT_FALSE(session->FindLabel("NoSuchName", &none));
    // Every label found by its name again.
    for (const TraceLabel& label : session->Labels().All()) {
        uint32_t offset;
        ASSERT_TRUE(session->FindLabel(label.name, &offset)) << label.name;
        EXPECT_EQ(offset, label.offset);
    }
    const std::vector<std::string> completed = session->LabelsStartingWith("loc_00", 3);
    ASSERT_EQ(completed.size(), 3u);
    EXPECT_LT(completed[0], completed[1]);
    EXPECT_EQ(completed[0].rfind("loc_00", 0), 0u);
    // HiROM's map comes from its header.
    Open("hirom.sfc");
    EXPECT_EQ(session->Map(), ROM_MAP_HIROM);
    EXPECT_TRUE(session->HeaderValid());
}

TEST_F(SessionTest, EditsUndoAndRedoAndKeepTheDirtyFlag) {
    Open("lorom.sfc");
    const uint32_t reset = At("RESET");
    EXPECT_FALSE(session->Dirty());
    std::string error;
    ASSERT_TRUE(session->RenameLabel(reset, "Boot", &error)) << error;
    EXPECT_TRUE(session->Dirty());
    EXPECT_EQ(*session->LabelAt(reset), "Boot");
    EXPECT_EQ(At("Boot"), reset);
    uint32_t gone;
    EXPECT_FALSE(session->FindLabel("RESET", &gone)); // one name per offset
    EXPECT_EQ(session->UndoText(), "Rename label");

    // Refused: a name ca65 does not take, one taken by another user label,
    // a place outside the ROM; a rename to the same name changes nothing.
    const uint32_t other = session->Labels().All()[1].offset;
    EXPECT_FALSE(session->RenameLabel(other, "lda", &error));
    EXPECT_NE(error.find("not a name ca65 accepts"), std::string::npos) << error;
    EXPECT_FALSE(session->RenameLabel(other, "Boot", &error));
    EXPECT_NE(error.find("the name 'Boot' is taken: it names 00:8000"), std::string::npos) << error;
    EXPECT_FALSE(session->RenameLabel(session->ImageSize(), "Past", &error));
    EXPECT_NE(error.find("outside the ROM"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(session->RenameLabel(reset, "Boot", &error));
    EXPECT_EQ(error, "");

    ASSERT_TRUE(session->SetComment(reset, "Power on.\nSets up the machine.", &error));
    ASSERT_NE(session->CommentAt(reset), nullptr);
    EXPECT_EQ(*session->CommentAt(reset), "Power on.\nSets up the machine.");
    ASSERT_EQ(session->Comments().size(), 1u);

    // Saved: clean; undo makes it dirty, redo clean again.
    const std::string path = dir.File("lorom.zova");
    ASSERT_FALSE(session->SaveProject(path, false));
    EXPECT_FALSE(session->Dirty());
    EXPECT_EQ(session->ProjectPath(), path);
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(session->CommentAt(reset), nullptr);
    EXPECT_TRUE(session->Dirty());
    ASSERT_TRUE(session->Redo());
    EXPECT_FALSE(session->Dirty());
    ASSERT_TRUE(session->Undo());
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(*session->LabelAt(reset), "RESET");
    EXPECT_EQ(session->UserLabelAt(reset), nullptr);
    EXPECT_FALSE(session->CanUndo());
    EXPECT_FALSE(session->Undo());
    // A new edit from here leaves the saved state behind for good.
    ASSERT_TRUE(session->RenameLabel(reset, "Start", &error));
    EXPECT_FALSE(session->CanRedo());
    ASSERT_TRUE(session->Undo());
    EXPECT_TRUE(session->Dirty());

    // What was saved reads back as it was.
    Session again(*tables);
    ASSERT_TRUE(again.OpenRom(ReadFile(Fixture("lorom.sfc")), &error));
    ASSERT_FALSE(again.OpenProject(path, false));
    again.Retrace();
    EXPECT_EQ(*again.LabelAt(reset), "Boot");
    EXPECT_EQ(*again.CommentAt(reset), "Power on.\nSets up the machine.");
    EXPECT_FALSE(again.Dirty());
}

TEST_F(SessionTest, EntriesAndSettingsRetrace) {
    Open("lorom.sfc");
    // Bytes no path reaches, entered: they become code; undone, data again.
    uint32_t data = 0;
    const TraceResult& before = session->Result();
    while (data < session->ImageSize() && before.Kind(data) != TRACE_DATA)
        ++data;
    ASSERT_LT(data, session->ImageSize());
    const uint32_t instructions = session->Result().instructions;
    std::string error;
    ASSERT_TRUE(session->AddEntry(data, {1, 1}, &error)) << error;
    EXPECT_EQ(session->Result().Kind(data), TRACE_OPCODE);
    EXPECT_NE(session->LabelAt(data), nullptr);
    ASSERT_EQ(session->GetProject().entries.size(), 1u);
    EXPECT_EQ(session->GetProject().entries[0].bus, RomOffsetToBus(ROM_MAP_LOROM, data));
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(session->Result().Kind(data), TRACE_DATA);
    EXPECT_EQ(session->Result().instructions, instructions);
    ASSERT_TRUE(session->Redo());
    ASSERT_TRUE(session->RemoveEntry(data, &error));
    EXPECT_EQ(session->Result().Kind(data), TRACE_DATA);
    EXPECT_FALSE(session->RemoveEntry(data, &error));
    EXPECT_NE(error.find("no entry at"), std::string::npos);

    // Another map: the header no longer holds, so the vectors go; the
    // settings come back with undo.
    ASSERT_TRUE(session->SetTraceSettings(ROM_MAP_HIROM, {1, 1}, true, true, &error));
    EXPECT_EQ(session->Map(), ROM_MAP_HIROM);
    EXPECT_FALSE(session->HeaderValid());
    EXPECT_EQ(session->Result().instructions, 0u);
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(session->Map(), ROM_MAP_LOROM);
    EXPECT_EQ(session->Result().instructions, instructions);
}

TEST_F(SessionTest, MarksReplaceWhatTheyCover) {
    Open("lorom.sfc");
    std::string error;
    ASSERT_TRUE(session->AddMark({ProjectMark::DATA, 0x1000, 0x1100, {}}, &error)) << error;
    ASSERT_TRUE(session->AddMark({ProjectMark::TEXT, 0x1040, 0x1050, {}}, &error)) << error;
    const auto& marks = session->GetProject().marks;
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_TRUE(marks[0] == (ProjectMark{ProjectMark::DATA, 0x1000, 0x1040, {}}));
    EXPECT_TRUE(marks[1] == (ProjectMark{ProjectMark::TEXT, 0x1040, 0x1050, {}}));
    EXPECT_TRUE(marks[2] == (ProjectMark{ProjectMark::DATA, 0x1050, 0x1100, {}}));
    ASSERT_NE(session->MarkAt(0x1045), nullptr);
    EXPECT_EQ(session->MarkAt(0x1045)->kind, ProjectMark::TEXT);
    EXPECT_EQ(session->MarkAt(0x1100), nullptr);
    // One mark over the start of another: that one keeps its tail.
    ASSERT_TRUE(session->AddMark({ProjectMark::CODE, 0x0F00, 0x1045, {1, 0}}, &error));
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_TRUE(marks[0] == (ProjectMark{ProjectMark::CODE, 0x0F00, 0x1045, {1, 0}}));
    EXPECT_TRUE(marks[1] == (ProjectMark{ProjectMark::TEXT, 0x1045, 0x1050, {}}));
    ASSERT_TRUE(session->Undo());
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_TRUE(marks[0] == (ProjectMark{ProjectMark::DATA, 0x1000, 0x1040, {}}));
    ASSERT_TRUE(session->Undo());
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_TRUE(marks[0] == (ProjectMark{ProjectMark::DATA, 0x1000, 0x1100, {}}));
    ASSERT_TRUE(session->Redo());
    ASSERT_TRUE(session->RemoveMark(0x1048, &error));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(session->MarkAt(0x1048), nullptr);
    EXPECT_FALSE(session->AddMark({ProjectMark::DATA, 0x10, 0x10, {}}, &error));
    EXPECT_NE(error.find("is empty or leaves the ROM"), std::string::npos);
    // A width override is kept and cleared.
    ASSERT_TRUE(session->SetWidthOverride(0x20, {1, -1}, &error));
    ASSERT_EQ(session->GetProject().widthOverrides.size(), 1u);
    ASSERT_TRUE(session->SetWidthOverride(0x20, {-1, -1}, &error));
    EXPECT_TRUE(session->GetProject().widthOverrides.empty());
}

// A text sink for the writers.
struct TextSink : Ca65Sink {
    std::string text;
    bool Write(const char* data, size_t length) override {
        text.append(data, length);
        return true;
    }
};

// The session's rows are the traced listing: every row rendered in turn is
// the text writer's output; an address finds its row and the row its
// address; a rename and a comment show in the rows at once, and undone go.
TEST_F(SessionTest, RowsAreTheListingAndFollowTheEdits) {
    Open("lorom.sfc");
    session->SetRowNotation(OFFSET_LOROM);
    auto all = [&] {
        std::string text;
        for (size_t row = 0; row < session->Rows().Size(); ++row)
            text += session->RowText(row);
        return text;
    };
    // What the text writer makes of the session as it stands now.
    auto written = [&] {
        TextSink out;
        EXPECT_TRUE(WriteTraceText(session->WriteInput(session->WholeFile(), OFFSET_LOROM), out));
        return out.text;
    };
    TextSink sink;
    ASSERT_TRUE(WriteTraceText(session->WriteInput(session->WholeFile(), OFFSET_LOROM), sink));
    EXPECT_EQ(all(), sink.text);

    const uint32_t clear = 0x56; // ClearRegisters, called from RESET
    const size_t row = session->RowOf(clear);
    ASSERT_LT(row, session->Rows().Size());
    EXPECT_EQ(session->OffsetOfRow(row), int64_t(clear));
    EXPECT_EQ(session->Rows()[row].kind, TraceRowKind::INSTRUCTION);
    EXPECT_EQ(session->RowText(row).rfind("00/8056: A2 00 00 ", 0), 0u) << session->RowText(row);
    const size_t first = session->FirstRowOf(clear);
    EXPECT_LT(first, row);
    for (size_t r = first; r < row; ++r)
        EXPECT_EQ(session->OffsetOfRow(r), int64_t(clear));

    // Rows kept across a rename, or built again, or changed in place, are
    // after every edit and undo the rows the writer makes then.
    std::string error;
    ASSERT_TRUE(session->RenameLabel(clear, "ClearRegisters", &error));
    EXPECT_EQ(all(), written());
    ASSERT_TRUE(session->SetComment(clear, "Zeroes the video registers.", &error));
    EXPECT_EQ(all(), written());
    const size_t introduced = session->FirstRowOf(clear);
    std::string intro;
    for (size_t r = introduced; r <= session->RowOf(clear); ++r)
        intro += session->RowText(r);
    EXPECT_NE(intro.find("; Zeroes the video registers.\n"), std::string::npos) << intro;
    EXPECT_NE(intro.find("ClearRegisters:\n"), std::string::npos) << intro;
    EXPECT_NE(all().find("\tJSR ClearRegisters\t"), std::string::npos);
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(all(), written());
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(all(), sink.text);

    // A branch target's cheap local given a name of the user's is a plain
    // label from then on: its rows change, and undone change back.
    const std::vector<TraceLabel>& labels = session->Labels().All();
    size_t local = labels.size();
    for (size_t i = 0; i < labels.size() && local == labels.size(); ++i) {
        const uint32_t at = session->Rows().LabelRow(i);
        if (at != NO_INDEX && (session->Rows()[at].flags & ROW_LOCAL))
            local = i;
    }
    ASSERT_LT(local, labels.size());
    const uint32_t target = labels[local].offset;
    ASSERT_TRUE(session->RenameLabel(target, "WaitLoop", &error));
    EXPECT_FALSE(session->Rows()[session->Rows().LabelRow(local)].flags & ROW_LOCAL);
    EXPECT_EQ(all(), written());
    EXPECT_NE(all().find("WaitLoop:\n"), std::string::npos);
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(all(), sink.text);
}

// Bytes patched in memory: traced again at once; the project takes the new
// identity when it is saved, and another session with the old bytes then
// calls it another ROM's.
TEST_F(SessionTest, PatchedBytesAreTracedAgainAndSavedWithTheirIdentity) {
    Open("lorom.sfc");
    const uint32_t call = 0x19; // JSR ClearRegisters in RESET
    ASSERT_EQ(session->Result().Kind(0x56), TRACE_OPCODE);
    std::vector<uint8_t> patched = session->File();
    patched[call] = patched[call + 1] = patched[call + 2] = 0xEA; // NOP NOP NOP
    session->ReplaceRomBytes(patched);
    EXPECT_EQ(session->Result().Kind(call + 1), TRACE_OPCODE);
    EXPECT_TRUE(session->ReferencesTo(0x56).empty());
    EXPECT_EQ(session->Result().Kind(0x56), TRACE_DATA);
    const std::string path = dir.File("patched.zova");
    ASSERT_FALSE(session->SaveProject(path, false));
    EXPECT_EQ(session->GetProject().rom, IdentifyRom(session->Rom()));
    Session clean(*tables);
    std::string error;
    ASSERT_TRUE(clean.OpenRom(ReadFile(Fixture("lorom.sfc")), &error));
    EXPECT_EQ(clean.OpenProject(path, false).kind, ProjectProblem::OTHER_ROM);
    // Bytes of another size are not taken.
    session->ReplaceRomBytes(std::vector<uint8_t>(16, 0));
    EXPECT_EQ(session->File().size(), patched.size());
}

// The trace takes the project's facts: a data mark stops the path that
// ran into it, a code mark starts one with its widths, a width override
// wins over what the trace found; each undone, the trace is as before.
TEST_F(SessionTest, TheTraceTakesTheProjectsFacts) {
    Open("lorom.sfc");
    const uint32_t clear = 0x56, palette = 0x172, lda = 0x11; // ClearRegisters, its data, LDA #$8F
    ASSERT_EQ(session->Result().Kind(clear), TRACE_OPCODE);
    ASSERT_EQ(session->Result().Kind(palette), TRACE_DATA);
    ASSERT_EQ(session->Result().M(lda), 1);
    const std::vector<uint8_t> before = session->Result().bytes;
    std::string error;
    ASSERT_TRUE(session->AddMark({ProjectMark::DATA, clear, clear + 0x1E, {}}, &error)) << error;
    EXPECT_EQ(session->Result().Kind(clear), TRACE_DATA);
    ASSERT_TRUE(session->AddMark({ProjectMark::CODE, palette, palette + 4, {1, 1}}, &error));
    EXPECT_EQ(session->Result().Kind(palette), TRACE_OPCODE);
    EXPECT_EQ(session->Result().M(palette), 1);
    ASSERT_TRUE(session->SetWidthOverride(lda, {0, -1}, &error));
    EXPECT_EQ(session->Result().M(lda), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(session->Undo());
    EXPECT_TRUE(session->Result().bytes == before);
}

// The references to a routine: each caller found by the binary search.
TEST_F(SessionTest, CallersOfAnAddress) {
    Open("lorom.sfc");
    const uint32_t clear = 0x56;
    std::span<const TraceRef> refs = session->ReferencesTo(clear);
    ASSERT_FALSE(refs.empty());
    bool fromReset = false;
    for (const TraceRef& ref : refs) {
        EXPECT_EQ(ref.to, clear);
        fromReset |= ref.from == 0x19 && ref.kind == TraceRef::CALL; // JSR at 00:8019
    }
    EXPECT_TRUE(fromReset);
    EXPECT_TRUE(session->ReferencesTo(0x57).empty()); // inside an instruction
}

TEST_F(SessionTest, ImportedNamesGiveWayToTheUsers) {
    Open("lorom.sfc");
    std::string error;
    ASSERT_TRUE(session->RenameLabel(0, "Boot", &error));
    std::vector<std::string> skipped;
    ASSERT_TRUE(session->ImportLabels({{0, "Reset"}, {0x10, "Boot"}, {0x20, "Twenty"}}, &skipped));
    EXPECT_EQ(*session->UserLabelAt(0), "Boot");
    EXPECT_EQ(*session->UserLabelAt(0x10), "Boot_2");
    EXPECT_EQ(*session->UserLabelAt(0x20), "Twenty");
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_NE(skipped[0].find("'Reset' at 00:8000 left out: the project names it already"),
              std::string::npos)
        << skipped[0];
    EXPECT_EQ(skipped[1], "label renamed, its name being taken: Boot -> Boot_2");
    ASSERT_TRUE(session->Undo()); // the whole import is one step
    EXPECT_EQ(session->UserLabelAt(0x20), nullptr);
    EXPECT_EQ(*session->UserLabelAt(0), "Boot");
}

TEST_F(SessionTest, AnotherRomsProjectIsTakenOnlyWhenAccepted) {
    Open("lorom.sfc");
    std::string error;
    const uint32_t last = session->ImageSize() - 1;
    ASSERT_TRUE(session->RenameLabel(0, "Boot", &error));
    ASSERT_TRUE(session->SetComment(last, "The very end.", &error));
    const std::string path = dir.File("game.zova");
    ASSERT_FALSE(session->SaveProject(path, false));

    // The same ROM, one byte changed, and a half of it.
    std::vector<uint8_t> changed = ReadFile(Fixture("lorom.sfc"));
    changed[0x100] ^= 0xFF;
    Session other(*tables);
    ASSERT_TRUE(other.OpenRom(changed, &error));
    ProjectProblem problem = other.OpenProject(path, false);
    ASSERT_EQ(problem.kind, ProjectProblem::OTHER_ROM);
    EXPECT_EQ(other.UserLabelAt(0), nullptr);
    EXPECT_EQ(other.ProjectPath(), "");
    ASSERT_FALSE(other.OpenProject(path, true));
    EXPECT_EQ(*other.UserLabelAt(0), "Boot");

    std::vector<uint8_t> half(changed.begin(), changed.begin() + long(changed.size() / 2));
    Session shorter(*tables);
    ASSERT_TRUE(shorter.OpenRom(half, &error));
    ASSERT_FALSE(shorter.OpenProject(path, true));
    EXPECT_TRUE(shorter.GetProject().comments.empty());
    ASSERT_FALSE(shorter.Notes().empty());
    EXPECT_NE(shorter.Notes()[0].find("comment at 01:FFFF dropped: it lies beyond this ROM's end"),
              std::string::npos)
        << shorter.Notes()[0];
}

TEST_F(SessionTest, AProjectThatCannotBeReadIsNotWrittenOver) {
    Open("lorom.sfc");
    const std::string path = dir.File("broken.zova");
    const std::string broken = "{\"format\": \"zova-project\", \"version\": 1,\n  \"labels\": {\n";
    ASSERT_TRUE(WriteText(path, broken));
    ProjectProblem problem = session->OpenProject(path, false);
    ASSERT_EQ(problem.kind, ProjectProblem::SYNTAX);
    EXPECT_NE(problem.message.find("line 3, column 1"), std::string::npos) << problem.message;
    std::string error;
    ASSERT_TRUE(session->RenameLabel(0, "Boot", &error));
    ProjectProblem refused = session->SaveProject(path, false);
    EXPECT_EQ(refused.kind, ProjectProblem::SYNTAX);
    EXPECT_EQ(ReadText(path), broken);
    EXPECT_TRUE(session->Dirty());
    ASSERT_FALSE(session->SaveProject(path, true));
    EXPECT_FALSE(session->Dirty());
    Project back;
    ASSERT_FALSE(ReadProjectFile(path, &back));
    ASSERT_EQ(back.labels.size(), 1u);
    EXPECT_EQ(back.labels[0].name, "Boot");
    // A write that fails says why and leaves the session dirty.
    ASSERT_TRUE(session->SetComment(0, "x", &error));
    ProjectProblem failed = session->SaveProject(dir.File("no/such/dir/p.zova"), false);
    EXPECT_EQ(failed.kind, ProjectProblem::FILE);
    EXPECT_NE(failed.message.find("cannot write the project"), std::string::npos);
    EXPECT_TRUE(session->Dirty());
}

} // namespace
