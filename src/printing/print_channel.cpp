#include "printing/print_channel.h"

namespace zentavo {

PrintChannel choosePrintChannel(const QString& WPuerto) {
    if (WPuerto == QLatin1String("WINDOW")) return {PrintChannel::Kind::SystemPrinter, {}, WPuerto};
    const QString target = WPuerto == QLatin1String("4321") ? QStringLiteral("C:/wwTK.TXT") : WPuerto;
    return {PrintChannel::Kind::TextFile, target, target};
}

QByteArray textChannelBytes(const QStringList& lines) {
    QByteArray bytes("\x0f\r\n");
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

} // namespace zentavo
