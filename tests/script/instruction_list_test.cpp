/*
 * Checks InstructionList against an InstructionPool owned by the fixture. Append copies a
 * prototype into a pooled record of its shape and makes that record current. Shapes out of range
 * and a full pool are refused, removeHead only relinks the ring, and clear leaves every shape's
 * count at zero. Every list is built on the one pool, so the counts read through pool cover all of
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "script/instruction_list.h"
#include "script_test_helpers.h"

namespace {

// Fills ints from index 0 in the order given and copies str with strcpy, so str must fit the
// prototype's buffer.
InstructionPrototype prototype(int opcode, int shape, std::initializer_list<int> ints = {},
                               const char* str = "") {
    InstructionPrototype p;
    p.opcode = opcode;
    p.shape = shape;
    int k = 0;
    for (int value : ints) {
        p.ints[k++] = value;
    }
    std::strcpy(p.str, str);
    return p;
}

class InstructionListTest : public ::testing::Test {
protected:
    InstructionPool pool;
};

} // namespace

TEST_F(InstructionListTest, AppendCopiesTheShapesPayloadIntoAPooledRecord) {
    InstructionList list(pool);
    list.append(prototype(10, 1, {7}, "ignored"));
    list.append(prototype(11, 3, {1, 2, 3}, "ignored"));
    list.append(prototype(12, 7, {1, 2, 3, 4, 5, 6}));
    list.append(prototype(13, 8, {9}, "text"));
    Instruction* last = list.append(prototype(14, 9, {42, 43}, "more"));
    // The shape decides the payload that is kept: shape 1 keeps no ints, shape 3 keeps two of the
    // three, shape 7 keeps all six, shape 8 keeps only the string, and shape 9 keeps one int and
    // the string.
    EXPECT_EQ(describe(list), "10/1 11/3[1,2] 12/7[1,2,3,4,5,6] 13/8\"text\" 14/9[42]\"more\"");
    EXPECT_EQ(list.current, last);
    EXPECT_TRUE(ringIsConsistent(list));
    EXPECT_EQ(pool.used(1), 1);
    EXPECT_EQ(pool.used(9), 1);
    EXPECT_EQ(pool.used(2), 0);
}

TEST_F(InstructionListTest, AppendRefusesBadShapesAndAFullPool) {
    InstructionList list(pool);
    EXPECT_EQ(list.append(prototype(1, 0)), nullptr);
    EXPECT_EQ(list.append(prototype(1, 10)), nullptr);
    for (int i = 0; i < kPoolSize; ++i) {
        ASSERT_NE(list.append(prototype(i, 2, {i})), nullptr);
    }
    Instruction* tail = list.tail;
    // Shape 2 now holds kPoolSize records, so this append is refused and count and tail stay as
    // they were.
    EXPECT_EQ(list.append(prototype(999, 2, {1})), nullptr);
    EXPECT_EQ(list.count, kPoolSize);
    EXPECT_EQ(list.tail, tail);
    EXPECT_NE(list.append(prototype(5, 3, {1, 2})), nullptr) << "each shape has its own pool";
}

TEST_F(InstructionListTest, RemoveHeadOnlyUnlinks) {
    InstructionList list(pool);
    for (int opcode : {1, 2, 3}) {
        list.append(prototype(opcode, 1));
    }
    Instruction* first = list.head;
    list.removeHead();
    EXPECT_EQ(describe(list), "2/1 3/1");
    EXPECT_TRUE(ringIsConsistent(list));
    EXPECT_EQ(first->opcode, 1) << "the record is neither freed nor cleared";
    EXPECT_EQ(pool.used(1), 3);
    list.removeHead();
    EXPECT_EQ(list.head, list.tail);
    // A lone record's next points back to itself, so the list is a ring even with one element.
    EXPECT_EQ(list.head->next, list.head);
    list.removeHead();
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST_F(InstructionListTest, ClearEmptiesTheListAndResetsEveryPool) {
    InstructionList a(pool);
    InstructionList b(pool);
    a.append(prototype(1, 1));
    a.append(prototype(2, 8, {}, "x"));
    b.append(prototype(3, 5, {1, 2, 3, 4}));
    a.clear();
    b.clear();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.head, nullptr);
    for (int shape = 1; shape <= kShapeCount; ++shape) {
        EXPECT_EQ(pool.used(shape), 0) << shape;
    }
}
