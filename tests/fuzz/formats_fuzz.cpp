// libFuzzer target for the typed-text conversions every window leans on: Val, NumberFromText,
// Format (numbers, texts and dates with a pattern), Trim and Mid. Input: "<text>\0<pattern>".
// Run long by hand:  build/tests/fuzz/formats-fuzz -max_total_time=600

#include "connection/formats.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = bytes.indexOf('\0');
    const QString text = QString::fromLatin1(cut < 0 ? bytes : bytes.left(cut));
    const QString pattern = cut < 0 ? QString() : QString::fromLatin1(bytes.mid(cut + 1));

    const double value = zentavo::Val(text);
    (void)zentavo::NumberFromText(text);
    (void)zentavo::Format(value, pattern);
    (void)zentavo::Format(text, pattern);
    (void)zentavo::Format(QDateTime(QDate(2026, 12, 11), QTime(10, 0)), pattern);
    (void)zentavo::Str(value);
    (void)zentavo::Trim(text);
    const int start = size > 0 ? static_cast<int>(data[0]) - 8 : 1;
    const int length = size > 1 ? static_cast<int>(data[1]) - 8 : 0;
    (void)zentavo::Mid(text, start, length);
    return 0;
}
