// The tracer's worklist and its runs: walking one path instruction by
// instruction, what each instruction does to it, and the commit or undo of
// what a run found.
#include "trace/Tracer.h"

#include "Flow.h"
#include "MemoryMap.h"
#include "trace/GapScan.h"
#include "trace/Registers.h"

#include <algorithm>
#include <cstdio>

namespace trace {

TraceResult Tracer::Run() {
    AddEntries();
    Work();
    Finish();
    return std::move(m_result);
}

void Tracer::Push(Item item) {
    const bool unknown = item.state.e != 1 && (item.state.m.value < 0 || item.state.x.value < 0);
    (unknown ? m_unknown : m_known).push_back(item);
}

void Tracer::Work() {
    size_t nextLog = 0;
    size_t nextMarkTable = 0;
    for (;;) {
        if (!m_known.empty()) {
            Walk(Pop(&m_known));
        } else if (nextMarkTable < m_markTables.size()) {
            ReadMarkedTable(m_markTables[nextMarkTable++]);
        } else if (!m_continuations.empty()) {
            const Continuation c = Pop(&m_continuations);
            if (c.callee != NO_OFFSET && !m_summaries[c.callee].Returned())
                m_stalled.push_back(c); // again when the routine returns
            else
                WalkContinuation(c);
        } else if (!m_unknown.empty()) {
            Walk(Pop(&m_unknown));
        } else if (!m_late.empty()) {
            Walk(Pop(&m_late));
        } else if (!m_tableQueue.empty()) {
            TableRequest t = m_tableQueue.front();
            m_tableQueue.pop_front();
            ReadTable(t);
        } else if (FollowRamJumps()) {
            // the targets that code stored in their pointers were tried
        } else if (nextLog < m_logStarts.size()) {
            const uint32_t at = m_logStarts[nextLog++];
            if (m_result.Kind(at) != TRACE_DATA && !(m_extra[at] & EXTRA_GUESSED))
                continue; // known code already; a guess the log confirms
            TraceEntry entry;
            entry.bus = RomOffsetToBus(m_options.map, at);
            entry.widths = LogWidths((*m_log)[at]);
            if (entry.bus != 0xFFFFFFFFu)
                AddEntry(entry, 0);
        } else if (!m_stalled.empty()) {
            // Routines that never returned: what follows their calls is
            // walked, with the widths the call had, only where a path of
            // the routine went on out of sight.
            const Continuation c = Pop(&m_stalled);
            const Summary& callee = m_summaries[c.callee];
            if (!callee.takesReturn && !callee.Returned() && callee.leaves) {
                PathState s = c.state;
                ForgetDataBank(&s);
                s.guess = true;
                Walk({s, RUN_WEAK}); // else walked with what the routine leaves
            } else if (callee.takesReturn && !callee.Returned()) {
                // It may go back behind its text through the pointer it pulled.
                if (!ReadTableBehindCall(c)) {
                    PathState s = c.state;
                    ForgetDataBank(&s);
                    s.carry = -1;
                    WalkBehindText(s);
                }
            }
        } else if (AddSa1Entries()) {
            // the SA-1's code, from the vectors the main CPU gave it
        } else if (m_gapPasses < MAX_GAP_PASSES && ScanGaps()) {
            // candidates in the bytes still untraced were walked
        } else {
            break;
        }
    }
}

bool Tracer::ScanGaps() {
    ++m_gapPasses;
    trace::GapView view;
    view.tables = &m_tables;
    view.rom = m_rom;
    view.map = m_options.map;
    view.size = m_size;
    view.bytes = m_result.bytes.data();
    view.marks = m_marks.data();
    view.dataMarks = MARK_DATA | MARK_LOG_START;
    view.routine = [&](uint32_t offset) {
        const auto found = m_summaries.find(offset);
        return found != m_summaries.end() && !found->second.callers.empty() &&
               m_result.Kind(offset) == TRACE_OPCODE;
    };
    const std::vector<trace::GapCandidate> candidates = m_gapScanner.Scan(view);
    const uint32_t before = m_instructionsWritten;
    for (const trace::GapCandidate& c : candidates) {
        if (m_result.Kind(c.offset) != TRACE_DATA)
            continue;
        const uint32_t bus = RomOffsetToBus(m_options.map, c.offset);
        if (bus == 0xFFFFFFFFu)
            continue;
        PathState s = EntryState(bus, {}, 0);
        s.guess = true;
        // Widths: those of the path's end before it, or those the called
        // routine's first caller had.
        const uint8_t near = c.afterEnd ? m_result.bytes[c.from] : 0;
        int8_t m = int8_t((near & TRACE_M8) ? 1 : 0), x = int8_t((near & TRACE_X8) ? 1 : 0);
        if (!c.afterEnd) {
            const PathState& caller = m_summaries[c.from].callers.front();
            m = caller.m.value;
            x = caller.x.value;
        }
        s.m = {m, false, true};
        s.x = {x, false, true};
        Item item{s, RUN_WEAK, c.afterEnd};
        if (c.afterEnd)
            Enter(&item.state, c.offset);
        Walk(item);
    }
    return m_instructionsWritten != before;
}

void Tracer::WalkContinuation(const Continuation& c) {
    PathState s = c.state;
    if (c.callee == NO_OFFSET)
        ForgetDataBank(&s); // the routine called may have set another
    if (c.callee != NO_OFFSET) {
        const Summary& callee = m_summaries[c.callee];
        if (callee.takesReturn) {
            ForgetDataBank(&s);
            WalkBehindText(s);
            return;
        }
        if (callee.step > 0) {
            // Inline arguments behind the call: data, where the code
            // behind them holds.
            uint32_t start;
            if (!ToOffset(s.pc, &start) || start + uint32_t(callee.step) > m_size)
                return;
            for (uint32_t i = 0; i < uint32_t(callee.step); ++i)
                if (m_result.Kind(start + i) != TRACE_DATA)
                    return;
            s.pc = NextPc(s.pc, callee.step);
            PathState behind = s;
            ApplyLeaves(callee, &behind);
            behind.carry = -1;
            if (Walk({behind, RUN_WEAK, false, true}))
                for (uint32_t i = 0; i < uint32_t(callee.step); ++i)
                    m_marks[start + i] |= MARK_DATA;
            return;
        }
        ApplyLeaves(callee, &s);
    }
    s.carry = -1;
    Walk({s, RUN_WEAK, false, c.callee != NO_OFFSET});
}

void Tracer::WalkBehindText(PathState s) {
    constexpr uint32_t MAX_TEXT = 256;
    s.guess = true;
    uint32_t start;
    if (!ToOffset(s.pc, &start))
        return;
    for (uint32_t n = 0; n <= MAX_TEXT; ++n) {
        const uint32_t at = start + n;
        uint8_t b;
        if (at >= m_size || (s.pc & 0xFFFFu) + n > 0xFFFEu || !Byte(at, &b) ||
            m_result.Kind(at) != TRACE_DATA || (m_marks[at] & (MARK_DATA | MARK_LOG_START)))
            return;
        if (b == 0) {
            if (n == 0)
                return;
            s.pc = NextPc(s.pc, int(n + 1));
            if (!Walk({s, RUN_WEAK}))
                return;
            for (uint32_t i = 0; i <= n; ++i)
                if (m_result.Kind(start + i) == TRACE_DATA)
                    m_marks[start + i] |= MARK_DATA;
            return;
        }
        if ((b < 0x20 || b > 0x7E) && b != 0x0A && b != 0x0D)
            return;
    }
}

uint32_t Tracer::RecordedLength(uint32_t offset) const {
    uint32_t length = 1;
    while (offset + length < m_size && m_result.Kind(offset + length) == TRACE_OPERAND)
        ++length;
    return length;
}

std::string Tracer::Reading(const DecodedInstruction& insn) const {
    char text[64];
    std::snprintf(text, sizeof text, "%.*s with M:%d X:%d (%d bytes)", insn.info->mnemonicLength,
                  insn.info->mnemonic, insn.m, insn.x, insn.read);
    return text;
}

std::string Tracer::RecordedReading(uint32_t offset) const {
    uint32_t start = offset;
    while (start > 0 && m_result.Kind(start) == TRACE_OPERAND)
        --start;
    DecodedInstruction insn;
    if (m_result.Kind(start) != TRACE_OPCODE ||
        !Decode(m_tables, m_rom, start, m_result.M(start), m_result.X(start), &insn))
        return "known code";
    return Reading(insn) + " at " + Bus(PcOf(start));
}

std::string Tracer::Bus(uint32_t bus) {
    return "$" + BusAddressText(bus);
}

void Tracer::Commit() {
    for (const Item& item : m_pending.items)
        Push(item);
    for (const uint32_t t : m_pending.targets)
        m_marks[t] |= MARK_TARGET;
    for (const Continuation& c : m_pending.continuations) {
        if (c.callee != NO_OFFSET)
            m_summaries[c.callee].callers.push_back(c.state);
        m_continuations.push_back(c);
    }
    for (const uint32_t routine : m_pending.takesReturn)
        m_summaries[routine].takesReturn = true;
    for (const uint32_t routine : m_pending.leaves)
        m_summaries[routine].leaves = true;
    for (const auto& [routine, state] : m_pending.returns) {
        Summary& summary = m_summaries[routine];
        const int16_t step = state.returnIn >= 0 ? state.returnStep : 0;
        summary.step = summary.step == -2 || summary.step == step ? step : int16_t(-1);
        if (summary.step < 0)
            summary.takesReturn = true;
        AddReturn(routine, LeavesOf(state.m), LeavesOf(state.x), LeavesOfE(state), BankOf(state));
    }
    for (const Tail& t : m_pending.tails) {
        Summary& into = m_summaries[t.into];
        into.tails.push_back({t.routine, t.state});
        AddReturn(t.routine, Through(into.m, t.state.m), Through(into.x, t.state.x),
                  ThroughE(into.e, t.state), ThroughBank(into.bank, t.state));
    }
    for (TableRequest& t : m_pending.tables)
        m_tableQueue.push_back(t);
    for (const auto& [bus, value] : m_pending.stores)
        if (m_ram.Store(bus, value))
            m_ramDirty.push_back(trace::CanonicalRam(bus));
    for (const trace::Registers::Effect& c : m_pending.copies) {
        uint32_t source;
        if (!ToOffset(c.source, &source) || !trace::IsWorkRam(c.destination))
            continue;
        m_ram.Copy(c.destination, c.source, c.length);
        m_ramDirty.push_back(trace::CanonicalRam(c.destination));
    }
    for (const RamJump& j : m_pending.ramJumps) {
        if (m_ramJumpAt.count(j.at) || m_ramJumps.size() >= MAX_RAM_JUMPS)
            continue;
        m_ramJumpAt[j.at] = m_ramJumps.size();
        if (j.state.routine != NO_OFFSET)
            m_ramJumpOfRoutine.insert({j.state.routine, m_ramJumps.size()});
        (j.kind == RamJump::TABLE ? m_ramTableIndex : m_ramJumpIndex)
            .insert({j.pointer, m_ramJumps.size()});
        m_ramJumps.push_back(j);
    }
    for (TraceProblem& p : m_pending.problems)
        m_result.problems.push_back(std::move(p));
    m_pending.Clear();
}

void Tracer::AddReturn(uint32_t routine, Leaves m, Leaves x, Leaves e, int16_t bank) {
    // A worklist rather than recursion: chains of routines that run on
    // into each other can be long.
    struct Change {
        uint32_t routine;
        Leaves m, x, e;
        int16_t bank;
    };
    std::vector<Change> work = {{routine, m, x, e, bank}};
    while (!work.empty()) {
        const Change c = work.back();
        work.pop_back();
        Summary& s = m_summaries[c.routine];
        const Leaves joinedM = JoinLeaves(s.m, c.m);
        const Leaves joinedX = JoinLeaves(s.x, c.x);
        const Leaves joinedE = JoinLeaves(s.e, c.e);
        const int16_t joinedBank = JoinBank(s.bank, c.bank);
        if (joinedM == s.m && joinedX == s.x && joinedE == s.e && joinedBank == s.bank)
            continue;
        s.m = joinedM;
        s.x = joinedX;
        s.e = joinedE;
        s.bank = joinedBank;
        for (const PathState& caller : s.callers)
            m_continuations.push_back({caller, c.routine});
        for (const auto& [other, state] : s.tails)
            work.push_back({other, Through(joinedM, state.m), Through(joinedX, state.x),
                            ThroughE(joinedE, state), ThroughBank(joinedBank, state)});
    }
}

void Tracer::Enter(PathState* s, uint32_t routine) {
    if (s->guess && s->dataBank < 0) {
        // A guessed path that knows no bank tells nothing of the banks
        // the routine runs with.
        EnterRoutine(s, routine);
        return;
    }
    const auto [found, added] = m_entryBanks.try_emplace(routine);
    EntryBank& entry = found->second;
    if (added)
        entry.bank = s->dataBank;
    else if (entry.bank != s->dataBank)
        entry.mixed = true;
    constexpr size_t MAX_FROM = 16;
    if (s->bankFromEntry && s->routine != NO_OFFSET && s->routine != routine &&
        std::find(entry.from.begin(), entry.from.end(), s->routine) == entry.from.end()) {
        if (entry.from.size() < MAX_FROM)
            entry.from.push_back(s->routine);
        else
            entry.mixed = true; // too many to follow: not trusted
    }
    EnterRoutine(s, routine);
}

void Tracer::FindMixedEntryBanks() {
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& [routine, entry] : m_entryBanks) {
            if (entry.mixed)
                continue;
            for (const uint32_t from : entry.from) {
                const auto found = m_entryBanks.find(from);
                if (found != m_entryBanks.end() && found->second.mixed) {
                    entry.mixed = changed = true;
                    break;
                }
            }
        }
    }
}

void Tracer::Undo(RunKind kind, bool poison) {
    for (const uint32_t at : m_pending.decoded) {
        const uint32_t length = RecordedLength(at);
        for (uint32_t i = 0; i < length; ++i)
            m_result.bytes[at + i] = TRACE_DATA;
        std::fill(m_extra.begin() + at, m_extra.begin() + at + length, uint8_t(0));
        if (poison)
            m_poison[at] |= m_visited[at];
        if (poison && kind != RUN_WEAK)
            m_poisonStrong[at] |= m_visited[at];
        m_visited[at] = 0;
    }
    std::vector<TraceProblem> kept;
    for (TraceProblem& p : m_pending.problems) {
        if (kind == RUN_ENTRY ||
            (kind == RUN_STRONG && p.kind == TraceProblem::CONFLICT && p.offset == m_firstOffset)) {
            kept.push_back(std::move(p));
        } else if ((p.kind == TraceProblem::UNKNOWN_TARGET ||
                    p.kind == TraceProblem::OUTSIDE_ROM) &&
                   p.offset != NO_OFFSET && m_undoneProblems.insert(p.offset).second) {
            // A jump it could not follow on a path undone: the user may
            // know better, so it is told, once.
            p.undone = true;
            kept.push_back(std::move(p));
        }
    }
    m_pending.Clear();
    for (TraceProblem& p : kept)
        m_result.problems.push_back(std::move(p));
}

std::string Tracer::BadEnd(const PathState& s, uint32_t offset) const {
    DecodedInstruction insn;
    if (!ToOffset(s.pc, &offset))
        return "what is not ROM";
    if (m_result.Kind(offset) == TRACE_OPERAND)
        return "the middle of " + RecordedReading(offset);
    if (m_marks[offset] & MARK_DATA)
        return "known data";
    if (!Decode(m_tables, m_rom, offset, EffectiveM(s), EffectiveX(s), &insn))
        return "the image's end";
    return std::string(insn.info->mnemonic, size_t(insn.info->mnemonicLength));
}

bool Tracer::ReplaceAssumed(uint32_t at, uint32_t reaching) {
    uint32_t start = at;
    while (start > 0 && m_result.Kind(start) == TRACE_OPERAND)
        --start;
    // Reached only by paths that did not know a width: the reading rests
    // on the widths assumed, or on the length of one read with them.
    static const uint32_t ASSUMED = [] {
        uint32_t mask = 0;
        for (int8_t m = -1; m <= 1; ++m)
            for (int8_t x = -1; x <= 1; ++x)
                for (int8_t e = -1; e <= 0; ++e)
                    if (m < 0 || x < 0) {
                        PathState s;
                        s.m.value = m;
                        s.x.value = x;
                        s.e = e;
                        mask |= StateBit(s);
                    }
        return mask;
    }();
    if (m_result.Kind(start) != TRACE_OPCODE || m_visited[start] == 0 ||
        (m_visited[start] & ~ASSUMED & ~reaching) != 0)
        return false;
    const uint32_t length = RecordedLength(start);
    for (uint32_t i = 0; i < length; ++i) {
        m_result.bytes[start + i] = TRACE_DATA;
        m_extra[start + i] = 0;
    }
    m_visited[start] = 0;
    return true;
}

void Tracer::OutOfSight(const PathState& s) {
    if (s.routine != NO_OFFSET)
        m_pending.leaves.push_back(s.routine);
}

bool Tracer::LooksLikeData(const DecodedInstruction& insn, bool guess, bool handled) {
    const uint8_t op = insn.bytes[0];
    const OpcodeFlow& flow = FlowOf(op);
    const bool noBits =
        (flow.effect == EFFECT_REP || flow.effect == EFFECT_SEP) && insn.bytes[1] == 0;
    return (flow.flow == FLOW_INTERRUPT && !handled) ||
           (op == 0xFF && insn.read == 4 && insn.bytes[1] == 0xFF && insn.bytes[2] == 0xFF &&
            insn.bytes[3] == 0xFF) ||
           (guess && (op == 0x42 || noBits || flow.flow == FLOW_STOP));
}

bool Tracer::InterruptHandled(uint8_t op, int8_t e) const {
    if (op != 0x00 && op != 0x02)
        return false;
    const bool native = op == 0x00 ? m_handler[VECTOR_NATIVE_BRK] : m_handler[VECTOR_NATIVE_COP];
    const bool emulation =
        op == 0x00 ? m_handler[VECTOR_EMULATION_IRQ] : m_handler[VECTOR_EMULATION_COP];
    return e == 1 ? emulation : e == 0 ? native : native && emulation;
}

bool Tracer::Target(uint32_t bus, const PathState& from, uint32_t at, RunKind kind,
                    PathState* out) {
    uint32_t offset;
    if (!ToOffset(bus, &offset)) {
        Problem(&m_pending.problems, TraceProblem::OUTSIDE_ROM, at, bus,
                "target " + Bus(bus) + " is not ROM");
        // Besides ROM, code runs only from work RAM (copied there).
        m_badTarget = m_runKind == RUN_WEAK && !trace::IsWorkRam(bus);
        OutOfSight(from);
        return false;
    }
    if (m_runKind == RUN_WEAK &&
        (m_result.Kind(offset) == TRACE_OPERAND || (m_marks[offset] & MARK_DATA)))
        m_badTarget = true;
    *out = from;
    out->pc = bus;
    m_pending.targets.push_back(offset);
    m_pending.items.push_back({*out, kind});
    if (m_result.Kind(offset) == TRACE_OPCODE && !m_stepIsBranch)
        m_anchored = true; // a call or jump to known code
    return true;
}

bool Tracer::Walk(Item item) {
    PathState s = item.state;
    m_pending.Clear();
    m_runKind = item.kind;
    bool firstPart = true;
    uint32_t offset = NO_OFFSET;
    if (!ToOffset(s.pc, &offset))
        return false;
    m_firstOffset = offset;
    m_anchored = false;
    const bool strong = item.kind != RUN_WEAK;
    // A path the user's facts stop rather than undo: not a guess.
    const bool knownPath = !s.guess && (strong || item.behindCall);
    // A run that rests on a guess: instructions that data resembles end it.
    const bool guessRun = (item.kind == RUN_WEAK && !item.behindCall && !item.trusted) || s.guess;
    // BRK and COP with a handler are run on such a path, but not past
    // widths the user set: where those lead into a BRK, the user is told.
    auto handled = [&](uint8_t op) {
        return !guessRun && s.fact == NO_OFFSET && InterruptHandled(op, s.e);
    };
    int instructions = 0;
    uint8_t last[2][4] = {};
    KnownFlags known;
    trace::Registers registers;
    bool good = false; // the run ended as code ends
    for (;;) {
        if (!ToOffset(s.pc, &offset)) {
            Problem(&m_pending.problems, TraceProblem::OUTSIDE_ROM, NO_OFFSET, s.pc,
                    "code runs on into " + Bus(s.pc) + ", which is not ROM");
            break;
        }
        if (m_log && ((*m_log)[offset] & LOG_CODE) && (m_marks[offset] & MARK_LOG_START)) {
            const TraceWidths w = LogWidths((*m_log)[offset]);
            if (s.m.value != w.m)
                s.m = {w.m, false};
            if (s.x.value != w.x)
                s.x = {w.x, false};
        }
        if (m_marks[offset] & MARK_OVERRIDE) {
            const TraceWidths w = m_overrides[offset];
            if (w.m >= 0 && s.m.value != w.m)
                s.m = {int8_t(w.m ? 1 : 0), false};
            if (w.x >= 0 && s.x.value != w.x)
                s.x = {int8_t(w.x ? 1 : 0), false};
            if (knownPath) {
                // What a known path found before the user's widths stands
                // whatever they lead to.
                if (instructions > 0) {
                    Commit();
                    firstPart = false;
                }
                s.fact = offset;
            }
        }
        const int m = EffectiveM(s);
        const int x = EffectiveX(s);
        DecodedInstruction insn;
        const uint8_t kind = m_result.Kind(offset);
        // Known widths that land inside a reading that rests on assumed
        // ones: the known reading replaces it.
        if (kind == TRACE_OPERAND && !s.guess && Decode(m_tables, m_rom, offset, m, x, &insn) &&
            !Guessed(insn.bytes[0], s) && ReplaceAssumed(offset, StateBit(s)))
            continue;
        if (kind == TRACE_OPERAND || (m_marks[offset] & MARK_DATA) ||
            (kind == TRACE_DATA && !(item.kind == RUN_ENTRY && instructions == 0) &&
             ((item.kind == RUN_WEAK ? m_poison : m_poisonStrong)[offset] & StateBit(s)))) {
            // (A guess that ends here is undone with what it found: no
            // conflict of its is told.)
            if (kind == TRACE_OPERAND && item.kind != RUN_WEAK &&
                Decode(m_tables, m_rom, offset, m, x, &insn))
                Problem(&m_pending.problems, TraceProblem::CONFLICT, offset, s.pc,
                        Bus(s.pc) + " is reached as " + Reading(insn) + ", inside " +
                            RecordedReading(offset));
            if ((m_marks[offset] & MARK_USER_DATA) && knownPath) {
                // A fact the user gave: the path ends here, and says so.
                Problem(&m_pending.problems, TraceProblem::CONFLICT, offset, s.pc,
                        "code runs on into " + Bus(s.pc) + ", which is marked as data");
                good = instructions > 0;
            }
            break;
        }
        if (kind == TRACE_OPCODE) {
            // Known code: the path ends where it was reached with these
            // widths before; with others it goes on through the first
            // reading as long as that reading stays the same.
            const uint32_t bit = StateBit(s);
            // Another routine's code, reached with a status this
            // routine pushed: its PLP may restore this routine's status,
            // not the other's (a shared epilogue), so it is followed
            // once for this routine and depth, whatever the widths.
            const uint32_t owner = Owner(offset);
            const bool follow =
                owner != s.routine && owner != NO_OFFSET && s.routine != NO_OFFSET && s.depth > 0 &&
                m_followed.size() < MAX_FOLLOWED &&
                m_followed.insert(uint64_t(offset) << 36 | uint64_t(s.routine) << 4 | s.depth)
                    .second;
            if (owner != s.routine && !follow) {
                // Code of another routine, or of none: what it leaves
                // on its returns, this routine leaves too.
                OutOfSight(s);
                if (s.routine != NO_OFFSET && owner != NO_OFFSET)
                    m_pending.tails.push_back({owner, s.routine, s});
            }
            // A branch that a path before decided from the flags it knew:
            // a path that does not know them takes both ways.
            uint8_t op = 0;
            const bool undecided = (m_marks[offset] & MARK_DECIDED) && Byte(offset, &op) &&
                                   BranchTaken(op, known, s) < 0;
            if (undecided)
                m_marks[offset] &= uint8_t(~MARK_DECIDED);
            // Code a guess found, now reached from a known path: no
            // longer a guess, nor is what that path reaches from it.
            const bool confirmed = !s.guess && (m_extra[offset] & EXTRA_GUESSED);
            if (confirmed)
                for (uint32_t i = 0, n = RecordedLength(offset); i < n; ++i)
                    m_extra[offset + i] &= uint8_t(~EXTRA_GUESSED);
            if ((m_visited[offset] & bit) && !undecided && !confirmed && !follow) {
                good = true;
                break;
            }
            m_visited[offset] |= bit;
            if (!Decode(m_tables, m_rom, offset, m, x, &insn))
                break;
            if (uint32_t(insn.read) != RecordedLength(offset)) {
                // Known widths that disagree with the first reading
                // replace it where it rests on assumed ones; else a
                // guess gives way to it silently.
                if (!Guessed(insn.bytes[0], s) && !s.guess && ReplaceAssumed(offset, bit))
                    continue;
                if (!Guessed(insn.bytes[0], s)) {
                    DecodedInstruction first;
                    Decode(m_tables, m_rom, offset, m_result.M(offset), m_result.X(offset), &first);
                    Problem(&m_pending.problems, TraceProblem::CONFLICT, offset, s.pc,
                            Bus(s.pc) + " is reached as " + Reading(first) + " and as " +
                                Reading(insn));
                }
                good = true;
                break;
            }
        } else {
            if (!Decode(m_tables, m_rom, offset, m, x, &insn))
                break;
            const uint8_t op = insn.bytes[0];
            if (insn.IsCut()) {
                Problem(&m_pending.problems, TraceProblem::CUT_BY_END, offset, s.pc,
                        "the instruction at " + Bus(s.pc) + " runs past the image's end");
                break;
            }
            if ((s.pc & 0xFFFFu) + uint32_t(insn.read) > 0x10000u) {
                Problem(&m_pending.problems, TraceProblem::BANK_WRAP, offset, s.pc,
                        "the instruction at " + Bus(s.pc) + " runs into the next bank");
                break;
            }
            uint32_t overlap = NO_OFFSET;
            for (int i = insn.read - 1; i >= 1; --i) {
                const uint32_t at = offset + uint32_t(i);
                if (m_result.Kind(at) != TRACE_DATA || (m_marks[at] & (MARK_DATA | MARK_LOG_START)))
                    overlap = at;
            }
            if (overlap != NO_OFFSET && !s.guess && !Guessed(op, s) &&
                m_result.Kind(overlap) != TRACE_DATA && ReplaceAssumed(overlap, StateBit(s)))
                continue; // the reading it ran into rested on assumed widths
            if (overlap != NO_OFFSET && knownPath && (m_marks[overlap] & MARK_USER_DATA)) {
                Problem(&m_pending.problems, TraceProblem::CONFLICT, offset, s.pc,
                        Bus(s.pc) + " is reached as " + Reading(insn) + ", which runs into " +
                            Bus(NextPc(s.pc, int(overlap - offset))) + ", which is marked as data");
                good = instructions > 0;
                break;
            }
            if (overlap != NO_OFFSET) {
                if (item.kind != RUN_WEAK)
                    Problem(&m_pending.problems, TraceProblem::CONFLICT, offset, s.pc,
                            Bus(s.pc) + " is reached as " + Reading(insn) + ", which runs into " +
                                (m_result.Kind(overlap) != TRACE_DATA ? RecordedReading(overlap)
                                                                      : std::string("known data")));
                break;
            }
            const bool garbage = LooksLikeData(insn, guessRun, handled(op)) ||
                                 (instructions >= 2 && insn.read >= 2 &&
                                  std::equal(insn.bytes, insn.bytes + 4, last[0]) &&
                                  std::equal(insn.bytes, insn.bytes + 4, last[1]));
            if (garbage && !(item.kind == RUN_ENTRY && instructions == 0))
                break;
            m_result.bytes[offset] =
                uint8_t(TRACE_OPCODE | (m ? TRACE_M8 : 0) | (x ? TRACE_X8 : 0) |
                        (Guessed(op, s) ? TRACE_WIDTH_GUESS : 0));
            for (int i = 1; i < insn.read; ++i)
                m_result.bytes[offset + uint32_t(i)] = TRACE_OPERAND;
            m_visited[offset] = StateBit(s);
            if (s.guess)
                for (int i = 0; i < insn.read; ++i)
                    m_extra[offset + uint32_t(i)] |= EXTRA_GUESSED;
            if (s.sa1)
                for (int i = 0; i < insn.read; ++i)
                    m_extra[offset + uint32_t(i)] |= EXTRA_SA1;
            m_bank[offset] = uint8_t(s.pc >> 16);
            m_dataBank[offset] =
                uint16_t((s.dataBank >= 0 ? DATA_BANK_KNOWN | uint16_t(s.dataBank) : 0) |
                         (s.bankFromEntry && s.routine != NO_OFFSET ? DATA_BANK_FROM_ENTRY : 0));
            if (FlowOf(insn.bytes[0]).data == DATA_BLOCK) {
                // mvn/mvp dst,src: the copy starts at X in the source bank
                // and at Y in the destination one.
                uint32_t value;
                uint8_t size;
                std::pair<uint32_t, uint32_t> move{NO_OFFSET, NO_OFFSET};
                if (registers.Constant(1, &value, &size))
                    move.first = uint32_t(insn.bytes[2]) << 16 | (value & 0xFFFFu);
                if (registers.Constant(2, &value, &size))
                    move.second = uint32_t(insn.bytes[1]) << 16 | (value & 0xFFFFu);
                m_blockMoves[offset] = move;
            }
            m_owner[offset] = s.routine + 1;
            m_pending.decoded.push_back(offset);
            ++m_instructionsWritten;
            std::copy(last[0], last[0] + 4, last[1]);
            std::copy(insn.bytes, insn.bytes + 4, last[0]);
            if (garbage) {
                good = true; // an entry that names a BRK: a fact, but nothing follows
                break;
            }
        }
        ++instructions;
        m_badTarget = false;
        const uint8_t op = insn.bytes[0];
        const int taken = FlowOf(op).flow == FLOW_BRANCH ? BranchTaken(op, known, s) : -1;
        if (taken >= 0)
            m_marks[offset] |= MARK_DECIDED;
        // A word pushed (PHA of a constant or of a table's word, PEA),
        // then RTS, REP or SEP between them: where an RTS goes.
        const uint32_t pc = s.pc;
        if (!registers.PushedTable(&m_dispatchTable))
            m_dispatchTable = NO_OFFSET;
        if (!registers.PushedConstant(&m_dispatchConstant))
            m_dispatchConstant = NO_OFFSET;
        m_interruptGoesOn = handled(op);
        {
            uint32_t value;
            uint8_t size;
            m_aConstant = registers.Constant(0, &value, &size) && size >= (insn.m ? 1 : 2)
                              ? int32_t(value & (insn.m ? 0xFFu : 0xFFFFu))
                              : -1;
        }
        StepEnd end = Step(insn, offset, &s, taken);
        known = KnownAfter(insn);
        const trace::Registers::Effect effect = registers.Step(insn, pc);
        if (effect.store)
            m_pending.stores.push_back({effect.bus, effect.value});
        if (effect.copy)
            m_pending.copies.push_back(effect);
        if (m_badTarget)
            end = STEP_BAD;
        if (item.kind == RUN_ENTRY && instructions == 1) {
            Commit(); // the entry itself is a fact
            firstPart = false;
        }
        if (end != STEP_ON) {
            good = end == STEP_END;
            break;
        }
        if (strong && FlowOf(insn.bytes[0]).flow == FLOW_BRANCH) {
            Commit(); // a checkpoint: the branch gives this code a way on
            firstPart = false;
        }
    }
    if (!good && knownPath && s.fact != NO_OFFSET && instructions > 0) {
        // The user's widths lead this path into what is not code: it stops
        // there, and what it found on the way stands.
        Problem(&m_pending.problems, TraceProblem::CONFLICT, offset, s.pc,
                "the widths set at " + Bus(PcOf(s.fact)) + " make this path run into " +
                    BadEnd(s, offset) + " at " + Bus(s.pc));
        good = true;
    }
    // A guess with nothing known around it is dropped, but not as a sign
    // of data: a jump found later may still reach that code.
    const bool unanchored = good && item.needsAnchor && !m_anchored;
    if (unanchored)
        good = false;
    if (good) {
        Commit();
        return true;
    }
    Undo(item.kind == RUN_ENTRY || firstPart ? item.kind : RUN_WEAK, !unanchored);
    return !firstPart;
}

Tracer::StepEnd Tracer::Step(const DecodedInstruction& insn, uint32_t offset, PathState* s,
                             int taken) {
    const uint8_t op = insn.bytes[0];
    const OpcodeFlow& flow = FlowOf(op);
    const uint32_t pc = s->pc;
    const uint32_t next = NextPc(pc, insn.read);
    const uint32_t routine = s->routine;
    if (!TrackReturnAddress(insn, s))
        m_pending.takesReturn.push_back(routine); // it returns where the trace cannot tell
    ApplyFlagEffect(insn, s);
    TrackDataBank(insn, m_aConstant, s);
    if (flow.stack == STACK_PULL) {
        s->balance = int16_t(std::max(-100, s->balance - 1));
    } else if (flow.stack == STACK_PUSH) {
        s->balance = int16_t(std::min(100, s->balance + 1));
    } else if (op == 0x83 && s->routine != NO_OFFSET && s->balance >= 0 &&
               int(insn.bytes[1]) <= 2 * s->balance + 3) {
        // STA d,S over the return address (behind at most two bytes of
        // each push since the entry): the routine moves where it returns.
        m_pending.takesReturn.push_back(s->routine);
    }
    const RunKind targetKind = RUN_STRONG;
    m_stepIsBranch = flow.flow == FLOW_BRANCH || flow.target == TARGET_RELATIVE8;
    PathState target;
    switch (flow.flow) {
    case FLOW_NEXT:
        break;
    case FLOW_BRANCH:
        if (taken != 0)
            Target(TargetAddress(flow.target, pc, insn.read, insn.Operand()), *s, offset,
                   targetKind, &target);
        if (taken == 1)
            return STEP_END; // the way on is not taken: what follows may be data
        break;
    case FLOW_JUMP: {
        const uint32_t bus = TargetAddress(flow.target, pc, insn.read, insn.Operand());
        if (!Target(bus, *s, offset, targetKind, &target) && trace::IsWorkRam(bus))
            m_pending.ramJumps.push_back(
                {trace::CanonicalRam(bus), RamJump::CODE, false, *s, offset});
        return STEP_END;
    }
    case FLOW_JUMP_INDIRECT: {
        // Through a pointer in bank 0: followed where the pointer is ROM.
        const uint32_t pointer = TargetAddress(flow.target, pc, insn.read, insn.Operand());
        uint32_t at, lo, hi = 0;
        uint8_t bank = 0;
        const bool isLong = flow.target == TARGET_POINTER_LONG;
        if (ToOffset(pointer, &at) && Word(at, &lo) &&
            (!isLong || (at + 2 < m_size && Byte(at + 2, &bank)))) {
            hi = isLong ? uint32_t(bank) << 16 : (pc & 0xFF0000u);
            Target(hi | lo, *s, offset, targetKind, &target);
        } else {
            Problem(&m_pending.problems, TraceProblem::UNKNOWN_TARGET, offset, pc,
                    "the jump at " + Bus(pc) + " goes through a pointer at " + Bus(pointer) +
                        ", which is not ROM");
            OutOfSight(*s);
            m_pending.ramJumps.push_back({trace::CanonicalRam(pointer),
                                          isLong ? RamJump::LONG_POINTER : RamJump::POINTER, false,
                                          *s, offset});
        }
        return STEP_END;
    }
    case FLOW_JUMP_TABLE:
    case FLOW_CALL_TABLE: {
        const bool call = flow.flow == FLOW_CALL_TABLE;
        PathState behind = *s;
        behind.pc = next;
        const uint32_t table = TargetAddress(flow.target, pc, insn.read, insn.Operand());
        if (!ToOffset(table, nullptr)) {
            // A table in RAM: the words that code stored there.
            Problem(&m_pending.problems, TraceProblem::UNKNOWN_TARGET, offset, pc,
                    "the " + std::string(call ? "call" : "jump") + " at " + Bus(pc) +
                        " goes through a table at " + Bus(table) + ", which is not ROM");
            if (!call)
                OutOfSight(*s);
            m_pending.ramJumps.push_back(
                {trace::CanonicalRam(table), RamJump::TABLE, call, behind, offset});
        } else if (m_options.followJumpTables) {
            m_pending.tables.push_back({table, behind, call, offset});
        } else {
            Problem(&m_pending.problems, TraceProblem::UNKNOWN_TARGET, offset, pc,
                    "the " + std::string(call ? "call" : "jump") + " at " + Bus(pc) +
                        " goes through a table");
            if (!call)
                OutOfSight(*s);
        }
        if (call)
            m_pending.continuations.push_back({behind, NO_OFFSET});
        return STEP_END;
    }
    case FLOW_CALL: {
        const uint32_t bus = TargetAddress(flow.target, pc, insn.read, insn.Operand());
        PathState behind = *s;
        behind.pc = next;
        uint32_t callee = NO_OFFSET;
        PathState entered = *s;
        if (ToOffset(bus, &callee))
            Enter(&entered, callee);
        else
            EnterRoutine(&entered, entered.routine);
        if (!Target(bus, entered, offset, targetKind, &target)) {
            callee = NO_OFFSET;
            if (trace::IsWorkRam(bus))
                m_pending.ramJumps.push_back(
                    {trace::CanonicalRam(bus), RamJump::CODE, true, entered, offset});
        }
        m_pending.continuations.push_back({behind, callee});
        return STEP_END;
    }
    case FLOW_RETURN:
        if (m_dispatchTable != NO_OFFSET && op == 0x60) {
            // Returns to an address that it pushed from a table of
            // words: a jump through that table.
            if (m_options.followJumpTables)
                m_pending.tables.push_back({m_dispatchTable, *s, false, offset, true});
            return STEP_END;
        }
        if (m_dispatchConstant != NO_OFFSET && op == 0x60) {
            // Returns to a constant it pushed: a jump to the address after it.
            Target((pc & 0xFF0000u) | ((m_dispatchConstant + 1) & 0xFFFFu), *s, offset, targetKind,
                   &target);
            return STEP_END;
        }
        if (s->returnIn >= 0 && !s->returnPushed && s->routine != NO_OFFSET)
            m_pending.takesReturn.push_back(s->routine); // returns elsewhere
        else if (op != 0x40 && s->routine != NO_OFFSET)
            m_pending.returns.push_back({s->routine, *s});
        return STEP_END;
    case FLOW_INTERRUPT:
        if (!m_interruptGoesOn)
            return STEP_END;
        break; // the handler returns behind the signature byte
    case FLOW_STOP:
        return STEP_END;
    }
    if ((pc & 0xFFFFu) + uint32_t(insn.read) >= 0x10000u) {
        // The program counter would wrap to the start of the bank.
        Problem(&m_pending.problems, TraceProblem::BANK_WRAP, offset, pc,
                "code runs off the end of bank $" + Bus(pc).substr(1, 2));
        return STEP_BAD;
    }
    s->pc = next;
    return STEP_ON;
}

} // namespace trace
