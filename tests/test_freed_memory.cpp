#include "toolkit/freed_memory.h"

#include <QFile>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

// Under the address sanitizer, blocks come from its allocator, not the C library's.
#if defined(__SANITIZE_ADDRESS__)
#define VESK_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_SANITIZED_ALLOCATOR 1
#endif
#endif

// Memory that many small blocks freed goes back to the system when asked.

namespace {

#if defined(__linux__) && defined(__GLIBC__) && !defined(VESK_SANITIZED_ALLOCATOR)
// What the process holds in memory now, from the kernel's own count.
qint64 residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}
#endif

} // namespace

class TestFreedMemory : public QObject {
    Q_OBJECT
private slots:
    void smallBlocksGoBack();
};

void TestFreedMemory::smallBlocksGoBack() {
#if !defined(__linux__) || !defined(__GLIBC__)
    QSKIP("only the GNU C library keeps such memory, and only Linux tells how much is held");
#elif defined(VESK_SANITIZED_ALLOCATOR)
    QSKIP("the address sanitizer's allocator keeps freed memory its own way");
#else
    constexpr int kBlocks = 16384, kSize = 4000; // 64 MB, each too large for the small lists
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::malloc(kSize));
        std::memset(blocks.back(), 1, kSize);
    }
    // Above them all, so that the heap cannot shrink by itself once they are free.
    void* top = std::malloc(kSize);
    std::memset(top, 1, kSize);
    for (void* b : blocks)
        std::free(b);
    const qint64 held = residentKb();
    toolkit::returnFreedMemory();
    const qint64 after = residentKb();
    std::free(top);
    QVERIFY2(held - after > 32 * 1024,
             qPrintable(QStringLiteral("%1 kB held, %2 kB after").arg(held).arg(after)));
#endif
}

QTEST_GUILESS_MAIN(TestFreedMemory)
#include "test_freed_memory.moc"
