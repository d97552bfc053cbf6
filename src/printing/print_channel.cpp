#include "printing/print_channel.h"

#include <initializer_list>

namespace zentavo {

PrintChannel choosePrintChannel(const QString& WPuerto) {
    if (WPuerto == QLatin1String("WINDOW")) return {PrintChannel::Kind::SystemPrinter, {}, WPuerto};
    const QString target = WPuerto == QLatin1String("4321") ? QStringLiteral("C:/wwTK.TXT") : WPuerto;
    return {PrintChannel::Kind::TextFile, target, target};
}

QByteArray textChannelBytes(const QStringList& lines) {
    return textChannelBytes(lines, lines.size(), {});
}

QByteArray textChannelBytes(const QStringList& lines, qsizetype linesBefore, const QByteArray& commands) {
    QByteArray bytes("\x0f\r\n");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == linesBefore) bytes += commands;
        bytes += lines[i].toLatin1() + "\r\n";
    }
    if (linesBefore >= lines.size()) bytes += commands;
    return bytes;
}

QByteArray escposTicketCode(const QString& digits) {
    if (digits.isEmpty() || digits.size() % 2 != 0) return {};
    QByteArray data("{C"); // CODE128 starting in its digit-pair set: one byte (0-99) a pair
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const QChar tens = digits[i], units = digits[i + 1];
        if (tens < QLatin1Char('0') || tens > QLatin1Char('9') || units < QLatin1Char('0') ||
            units > QLatin1Char('9'))
            return {};
        data += static_cast<char>((tens.unicode() - u'0') * 10 + (units.unicode() - u'0'));
    }
    if (data.size() > 255) return {};
    const auto command = [](std::initializer_list<char> bytes) {
        return QByteArray(bytes.begin(), static_cast<qsizetype>(bytes.size()));
    };
    QByteArray bytes;
    bytes += command({'\x1b', 'a', 1});  // ESC a 1: centred
    bytes += command({'\x1d', 'h', 80}); // GS h 80: 80 dots high (10 mm at 203 dpi)
    bytes += command({'\x1d', 'w', 2});  // GS w 2: 2 dots a module
    bytes += command({'\x1d', 'H', 2});  // GS H 2: the digits under the bars
    bytes += command({'\x1d', 'k', 73}); // GS k 73: CODE128, the count of data bytes, the data
    bytes += static_cast<char>(data.size());
    bytes += data;
    bytes += command({'\x1b', 'a', 0}); // ESC a 0: back to the left
    return bytes;
}

} // namespace zentavo
