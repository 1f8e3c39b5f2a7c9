/*
 * Checks that the arena serves allocations only out of room reserved beforehand and answers null
 * otherwise. Each test builds its own arena, so no state passes between them.
 */
#include "store/SummaryArena.h"

#include "support/TestEnvironment.h"

#include <QtTest>

#include <cstdint>
#include <cstring>

class TestSummaryArena : public QObject
{
    Q_OBJECT

private slots:
    void nothingReservedMeansTheHeap();
    void allocationsAreAlignedAndDistinct();
    void fullBlockAnswersNullUntilMoreIsReserved();
};

void TestSummaryArena::nothingReservedMeansTheHeap()
{
    SummaryArena arena;
    QCOMPARE(arena.allocate(16, 8), nullptr);
    // Reserving zero bytes succeeds but adds no room, so the next allocation still gets null.
    QVERIFY(arena.reserve(0));
    QCOMPARE(arena.allocate(16, 8), nullptr);
}

void TestSummaryArena::allocationsAreAlignedAndDistinct()
{
    SummaryArena arena;
    QVERIFY(arena.reserve(4096));
    QVERIFY(arena.reservedBytes() >= 4096);
    char *previousEnd = nullptr;
    // Odd sizes force padding: after the 1-byte piece, the next aligned start is 8 bytes on.
    for (std::size_t size : {1u, 13u, 64u, 7u, 200u}) {
        auto *memory = static_cast<char *>(arena.allocate(size, 8));
        QVERIFY(memory);
        QCOMPARE(reinterpret_cast<std::uintptr_t>(memory) % 8, std::uintptr_t(0));
        if (previousEnd)
            QVERIFY(memory >= previousEnd);
        // Written to its last byte: the memory is really there.
        std::memset(memory, 0x5a, size);
        previousEnd = memory + size;
    }
    arena.release();
    QCOMPARE(arena.reservedBytes(), std::size_t(0));
    QCOMPARE(arena.allocate(8, 8), nullptr);
}

void TestSummaryArena::fullBlockAnswersNullUntilMoreIsReserved()
{
    SummaryArena arena;
    QVERIFY(arena.reserve(100));
    const std::size_t room = arena.reservedBytes();
    QVERIFY(arena.allocate(room - 64, 8));
    // The refused request must use up nothing, or the 64 bytes left would not fit next. With a
    // room of 128, 64 are taken and 64 remain.
    QCOMPARE(arena.allocate(128, 8), nullptr);
    QVERIFY(arena.allocate(64, 8));
    // One byte with alignment 1 needs no padding, so null here means completely full.
    QCOMPARE(arena.allocate(1, 1), nullptr);
    QVERIFY(arena.reserve(128));
    QVERIFY(arena.allocate(128, 8));
}

QUILLOMAR_TEST_MAIN(TestSummaryArena)
#include "tst_SummaryArena.moc"
