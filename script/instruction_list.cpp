/*
 * Hands out instruction records from fixed per-shape arrays and reads each record's payload
 * according to its shape. allocate takes the next unused record of a shape's array and stamps that
 * shape on it; ints and str then cast the record back to the type that shape names, so a record's
 * shape must not change after allocation. InstructionList::append copies a prototype into a new
 * record and links it at the tail. Records are never freed one by one, only all together when the
 * pool's counts are reset.
 */
#include "script/instruction_list.h"

#include <cstring>

namespace {

// Records are taken strictly in array order, and each is reset to its defaults as it is taken, so
// contents left from before a reset never reach the caller; null once all kPoolSize are in use.
template <class Record> Instruction* takeFrom(Record (&records)[kPoolSize], std::int32_t& used) {
    if (used >= kPoolSize) {
        return nullptr;
    }
    Record& record = records[used++];
    record = Record{};
    return &record;
}

} // namespace

// Shares the const version's shape dispatch; dropping const is sound because this object is not
// const.
std::int32_t* Instruction::ints() {
    return const_cast<std::int32_t*>(static_cast<const Instruction*>(this)->ints());
}

// Shapes 2 to 7 carry shape - 1 integers (shape 4 is IntInstruction<3>) and shape 9 one integer
// beside its string; shapes 1 and 8 have none and give null.
const std::int32_t* Instruction::ints() const {
    switch (shape) {
    case 2:
        return static_cast<const IntInstruction<1>*>(this)->values;
    case 3:
        return static_cast<const IntInstruction<2>*>(this)->values;
    case 4:
        return static_cast<const IntInstruction<3>*>(this)->values;
    case 5:
        return static_cast<const IntInstruction<4>*>(this)->values;
    case 6:
        return static_cast<const IntInstruction<5>*>(this)->values;
    case 7:
        return static_cast<const IntInstruction<6>*>(this)->values;
    case 9:
        return static_cast<const IntStringInstruction*>(this)->values;
    default:
        return nullptr;
    }
}

char* Instruction::str() {
    return const_cast<char*>(static_cast<const Instruction*>(this)->str());
}

const char* Instruction::str() const {
    switch (shape) {
    case 8:
        return static_cast<const StringInstruction*>(this)->text;
    case 9:
        return static_cast<const IntStringInstruction*>(this)->text;
    default:
        return nullptr;
    }
}

// A shape outside 1 to kShapeCount, or one whose array is full, gives null.
Instruction* InstructionPool::allocate(std::int32_t shape) {
    if (shape < 1 || shape > kShapeCount) {
        return nullptr;
    }
    std::int32_t& used = used_[shape - 1];
    Instruction* record = nullptr;
    switch (shape) {
    case 1:
        record = takeFrom(shape1_, used);
        break;
    case 2:
        record = takeFrom(shape2_, used);
        break;
    case 3:
        record = takeFrom(shape3_, used);
        break;
    case 4:
        record = takeFrom(shape4_, used);
        break;
    case 5:
        record = takeFrom(shape5_, used);
        break;
    case 6:
        record = takeFrom(shape6_, used);
        break;
    case 7:
        record = takeFrom(shape7_, used);
        break;
    case 8:
        record = takeFrom(shape8_, used);
        break;
    default:
        // Shape 9, and any remaining shape in range, draws from shape9_.
        record = takeFrom(shape9_, used);
        break;
    }
    // The shape is stamped after takeFrom because that call's reset would wipe it; ints and str
    // depend on it.
    if (record != nullptr) {
        record->shape = shape;
    }
    return record;
}

// Only the counts go back to zero; each record is reset when it is next taken.
void InstructionPool::reset() {
    for (std::int32_t& used : used_) {
        used = 0;
    }
}

std::int32_t InstructionPool::used(std::int32_t shape) const {
    return shape >= 1 && shape <= kShapeCount ? used_[shape - 1] : 0;
}

bool InstructionPool::hasRoom(std::int32_t shape) const {
    return shape >= 1 && shape <= kShapeCount && used_[shape - 1] < kPoolSize;
}

Instruction* InstructionList::append(const InstructionPrototype& prototype) {
    Instruction* record = pool_->allocate(prototype.shape);
    if (record == nullptr) {
        return nullptr;
    }
    record->opcode = prototype.opcode;
    // Only the parts the record's shape has are copied, so a prototype's surplus integers or
    // string are ignored.
    if (std::int32_t* ints = record->ints()) {
        std::memcpy(ints, prototype.ints, sizeof(std::int32_t) * record->intCount());
    }
    if (char* str = record->str()) {
        // The whole field is copied and its last byte forced to zero, so the stored text is
        // terminated even when the prototype's was not.
        std::memcpy(str, prototype.str, kInstructionStringSize);
        str[kInstructionStringSize - 1] = '\0';
    }
    linkTail(record);
    return record;
}

void InstructionList::clear() {
    // Resets every shape's count in the pool, not only the records this list took.
    clearWith([](Instruction*) {});
    pool_->reset();
}
