#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/image_list.h"

// Compiled instructions, the fixed pool they live in, and the lists (blocks)
// that link them.

constexpr std::int32_t kPoolSize = 256;             // records per shape
constexpr std::size_t kInstructionStringSize = 256; // at most 255 characters
constexpr std::int32_t kMaxIntArguments = 6;
constexpr std::int32_t kShapeCount = 9; // shapes 1 to 9

// One compiled instruction. The payload follows the record in memory and
// depends on `shape` (1 to 9):
//   1: nothing;  2 to 7: shape - 1 integers;  8: a string;
//   9: one integer, then a string.
// Records are created only by InstructionPool::allocate, as the shape's
// derived type below; ints() and str() reach the payload.
struct Instruction {
    Instruction* next = nullptr;
    Instruction* prev = nullptr;
    std::int32_t opcode = 0;
    std::int32_t shape = 0;

    // Number of integer slots of the shape (0 for shapes 1 and 8).
    std::int32_t intCount() const { return intCountOfShape(shape); }
    bool hasString() const { return shape == 8 || shape == 9; }
    // The integer slots; null when the shape has none.
    std::int32_t* ints();
    const std::int32_t* ints() const;
    // The zero-terminated string field of kInstructionStringSize bytes; null
    // unless the shape is 8 or 9.
    char* str();
    const char* str() const;

    static constexpr std::int32_t intCountOfShape(std::int32_t shape) {
        return shape >= 2 && shape <= 7 ? shape - 1 : (shape == 9 ? 1 : 0);
    }
};

template <std::int32_t IntCount> struct IntInstruction : Instruction {
    std::int32_t values[IntCount] = {};
};

struct StringInstruction : Instruction {
    char text[kInstructionStringSize] = {};
};

struct IntStringInstruction : Instruction {
    std::int32_t values[1] = {};
    char text[kInstructionStringSize] = {};
};

// The full contents of an instruction of any shape, links excepted: what
// InstructionList::append copies into a pooled record.
struct InstructionPrototype {
    std::int32_t opcode = 0;
    std::int32_t shape = 0;
    std::int32_t ints[kMaxIntArguments] = {};
    char str[kInstructionStringSize] = {};
};

// Fixed storage for compiled instructions: kPoolSize records of each shape.
// Records are handed out in order and never returned one by one; reset()
// makes every record free again at once, so it invalidates every list that
// still links records.
class InstructionPool {
public:
    // The next free record of shape, cleared, with its shape set; null when
    // shape is not 1 to 9 or that shape's records are all in use.
    Instruction* allocate(std::int32_t shape);
    // Sets every shape's use count to 0.
    void reset();
    // Records of shape handed out since the last reset (0 for a bad shape).
    std::int32_t used(std::int32_t shape) const;
    bool hasRoom(std::int32_t shape) const;

private:
    Instruction shape1_[kPoolSize];
    IntInstruction<1> shape2_[kPoolSize];
    IntInstruction<2> shape3_[kPoolSize];
    IntInstruction<3> shape4_[kPoolSize];
    IntInstruction<4> shape5_[kPoolSize];
    IntInstruction<5> shape6_[kPoolSize];
    IntInstruction<6> shape7_[kPoolSize];
    StringInstruction shape8_[kPoolSize];
    IntStringInstruction shape9_[kPoolSize];
    std::int32_t used_[kShapeCount] = {};
};

// A block of compiled instructions: the ring list over records of the pool
// it was made with. The list does not own its records; the pool must outlive
// it.
//
// Gotcha: clear() resets the whole pool, so the lists of one pool are cleared
// together (as Script does with its 34 blocks), never one alone while others
// still link records.
struct InstructionList : RingList<Instruction> {
    explicit InstructionList(InstructionPool& pool) : pool_(&pool) {}
    InstructionList(const InstructionList&) = delete;
    InstructionList& operator=(const InstructionList&) = delete;

    // Takes a record of prototype.shape from the list's pool, copies the
    // opcode, the shape and the shape's payload into it and links it as the
    // new tail (current = it). Returns it; null, with the list unchanged, when
    // the shape is not 1 to 9 or its pool is exhausted.
    Instruction* append(const InstructionPrototype& prototype);
    // Unlinks the head; frees and releases nothing. Requires count >= 1.
    void removeHead() { unlinkHead(); }
    // Unlinks every record, head first, then resets the list's pool.
    void clear();

private:
    InstructionPool* pool_;
};
