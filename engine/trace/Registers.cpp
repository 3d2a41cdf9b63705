#include "trace/Registers.h"

#include "Flow.h"

namespace trace {

namespace {

// Where a store writes: its bus address (the data bank taken as the
// program bank, the direct page as page 0) and whether an index adds to it.
bool StoreAddress(const DecodedInstruction& insn, uint32_t pc, uint32_t* bus, bool* indexed) {
    const uint8_t op = insn.bytes[0];
    const uint32_t operand = insn.Operand();
    switch (op) {
    case 0x85:
    case 0x86:
    case 0x84:
    case 0x64: // dp
    case 0x95:
    case 0x94:
    case 0x74:
    case 0x96: // dp,X dp,Y
        *bus = operand & 0xFFu;
        *indexed = op == 0x95 || op == 0x94 || op == 0x74 || op == 0x96;
        break;
    case 0x8D:
    case 0x8E:
    case 0x8C:
    case 0x9C: // abs
    case 0x9D:
    case 0x9E:
    case 0x99: // abs,X abs,Y
        // Code in a bank of ROM alone writes RAM and registers through a
        // data bank that shows them.
        *bus = ((pc & 0x400000u) && operand < 0x6000u ? 0u : pc & 0xFF0000u) | (operand & 0xFFFFu);
        *indexed = op == 0x9D || op == 0x9E || op == 0x99;
        break;
    case 0x8F:
    case 0x9F: // long, long,X
        *bus = operand & 0xFFFFFFu;
        *indexed = op == 0x9F;
        break;
    default:
        return false;
    }
    const uint32_t canonical = CanonicalRam(*bus);
    return IsWorkRam(canonical) || (canonical >= 0x2000u && canonical < 0x6000u);
}

} // namespace

Registers::Effect Registers::Step(const DecodedInstruction& insn, uint32_t pc) {
    Effect effect;
    const uint8_t op = insn.bytes[0];
    const OpcodeFlow& flow = FlowOf(op);
    const uint32_t operand = insn.Operand();
    const uint8_t aSize = insn.m ? 1 : 2;
    const uint8_t xSize = insn.x ? 1 : 2;

    // The stack's top: a push of a held word, kept over REP and SEP.
    if (op == 0x48 && m_reg[0].known && aSize == 2 && m_reg[0].value.size == 2)
        m_pushed = m_reg[0];
    else if (op == 0xF4)
        m_pushed = {true, {operand & 0xFFFFu, 2, false, false}};
    else if (flow.effect != EFFECT_REP && flow.effect != EFFECT_SEP)
        m_pushed = {};

    switch (flow.reg) {
    case REG_LOAD_A:
    case REG_LOAD_X:
    case REG_LOAD_Y: {
        const int r = flow.reg - REG_LOAD_A;
        const uint8_t size = r == 0 ? aSize : xSize;
        Held& held = m_reg[r];
        held = {};
        if (op == 0xA9 || op == 0xA2 || op == 0xA0)
            held = {true, {operand, size, false, false}};
        else if (size == 2 && (op == 0xBD || op == 0xB9 || op == 0xBE || op == 0xBC))
            held = {true, {(pc & 0xFF0000u) | (operand & 0xFFFFu), 2, true, false}};
        else if (op == 0xBF) // a word or a byte of a long table (a long address's bank)
            held = {true, {operand & 0xFFFFFFu, size, true, false}};
        return effect;
    }
    case REG_STORE_A:
    case REG_STORE_X:
    case REG_STORE_Y:
    case REG_STORE_ZERO: {
        const int r = flow.reg - REG_STORE_A;
        const uint8_t size = r == 0 || r == 3 ? aSize : xSize;
        const Held held = r == 3 ? Held{true, {0, 2, false, false}} : m_reg[r];
        bool indexed = false;
        if (!held.known || held.value.size < size ||
            (held.value.table && size != held.value.size) ||
            !StoreAddress(insn, pc, &effect.bus, &indexed))
            return effect;
        effect.store = true;
        effect.value = held.value;
        effect.value.size = size;
        effect.value.indexed = indexed;
        if (!held.value.table)
            effect.value.value &= size == 1 ? 0xFFu : 0xFFFFu;
        return effect;
    }
    case REG_NONE:
        break;
    }
    auto copy = [&](int from, int to) {
        const uint8_t size = to == 0 ? aSize : xSize;
        m_reg[to] = m_reg[from];
        if (!m_reg[to].known)
            return;
        if (size == 1 && m_reg[to].value.table)
            m_reg[to] = {};
        else if (size == 1)
            m_reg[to].value = {m_reg[to].value.value & 0xFFu, 1, false, false};
    };
    switch (op) {
    case 0xAA:
        copy(0, 1);
        return effect; // tax
    case 0xA8:
        copy(0, 2);
        return effect; // tay
    case 0x8A:
        copy(1, 0);
        return effect; // txa
    case 0x98:
        copy(2, 0);
        return effect; // tya
    case 0x9B:
        copy(1, 2);
        return effect; // txy
    case 0xBB:
        copy(2, 1);
        return effect; // tyx
    case 0x44:         // mvp
    case 0x54: {       // mvn
        const Held& a = m_reg[0];
        const Held& x = m_reg[1];
        const Held& y = m_reg[2];
        if (a.known && x.known && y.known && !a.value.table && !x.value.table && !y.value.table &&
            a.value.size == 2) {
            const uint32_t count = (a.value.value & 0xFFFFu) + 1;
            const uint32_t back = op == 0x44 ? count - 1 : 0;
            effect.copy = true;
            effect.length = count;
            effect.source = uint32_t(insn.bytes[2]) << 16 | ((x.value.value - back) & 0xFFFFu);
            effect.destination = uint32_t(insn.bytes[1]) << 16 | ((y.value.value - back) & 0xFFFFu);
        }
        Forget();
        return effect;
    }
    default:
        break;
    }
    if (flow.changes != 0) {
        // It changes those registers alone (an increment, a pull, a load
        // of a value not followed).
        for (int r = 0; r < 3; ++r)
            if (flow.changes & (1u << r))
                m_reg[r] = {};
    } else if (!flow.keepsRegisters) {
        const Held pushed = m_pushed;
        Forget();
        m_pushed = pushed;
    }
    return effect;
}

bool Registers::PushedConstant(uint32_t* value) const {
    if (!m_pushed.known || m_pushed.value.table)
        return false;
    *value = m_pushed.value.value;
    return true;
}

bool Registers::PushedTable(uint32_t* table) const {
    if (!m_pushed.known || !m_pushed.value.table)
        return false;
    *table = m_pushed.value.value;
    return true;
}

} // namespace trace
