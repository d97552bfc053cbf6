/*
 * Checks that PathMap turns Windows-style names into local paths, and program names into command
 * argument lists, all from one PathSettings built in installation(). Drive letters and device
 * names match whatever their case and surrounding spaces, and relative names resolve against the
 * current directory. The updater executable is sent to its configured path. A name that cannot be
 * mapped, or that climbs above a drive root with "..", comes back as an empty string or an empty
 * command.
 */
#include "platform/path_map.h"
#include "qt_printing.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// Builds the settings each test starts from: drive C, two devices, and the three program entries
// that the command mapping uses.
PathSettings installation() {
    PathSettings paths;
    paths.drives = {{"C", "/srv/zentavo/c/"}};
    paths.devices = {{"LPT1", "/dev/usb/lp0"}, {"COM1", "/dev/ttyS0"}};
    paths.updater = "/opt/zentavo/update";
    paths.calculator = "gnome-calculator";
    paths.viewer = "gedit --standalone";
    return paths;
}

} // namespace

TEST(PathMap, MapsWindowsNamesToLocalPaths) {
    const PathMap map(installation());
    const QString here = QDir::currentPath();
    const std::pair<QString, QString> cases[] = {
        {"C:/wwTK.TXT", "/srv/zentavo/c/wwTK.TXT"},
        {"C:/DATOS_venta.TXT", "/srv/zentavo/c/DATOS_venta.TXT"},
        {"c:\\Datos\\x.txt", "/srv/zentavo/c/Datos/x.txt"},
        {"C:wwTK.TXT", "/srv/zentavo/c/wwTK.TXT"},
        {"C:\\a\\..\\b.txt", "/srv/zentavo/c/b.txt"},
        {"\\WTICKET.txt", "/srv/zentavo/c/WTICKET.txt"},
        {"C:\\Quimbo\\UPdate_Zentavo.exe", "/opt/zentavo/update"},
        {"c:/QUIMBO/update_zentavo.EXE", "/opt/zentavo/update"},
        {"wwTICKET.TXT", here + "/wwTICKET.TXT"},
        {"MONITOR", here + "/MONITOR"},
        {"LPT1:", "/dev/usb/lp0"},
        {"lpt1", "/dev/usb/lp0"},
        {" COM1: ", "/dev/ttyS0"},
        // Nowhere to go: an unmapped port or drive, a name that climbs out of its folder, nothing.
        {"COM3:", ""},
        {"D:\\x.txt", ""},
        {"C:\\..\\etc\\passwd", ""},
        {"C:/a/../../etc/passwd", ""},
        {"..\\x.txt", ""},
        {"", ""},
    };
    // Each pair is checked on its own, and the input name is streamed so that a failing case
    // identifies itself.
    for (const auto& [name, local] : cases)
        EXPECT_EQ(map.local(name), local) << name.toStdString();
}

TEST(PathMap, UpdaterLiesUnderCWhenTheInstallationNamesNone) {
    PathSettings paths = installation();
    // With updater cleared, the update executable is no longer special and maps like any other
    // file under drive C.
    paths.updater.clear();
    EXPECT_EQ(PathMap(paths).local("C:\\Quimbo\\UPdate_Zentavo.exe"),
              "/srv/zentavo/c/Quimbo/UPdate_Zentavo.exe");
}

TEST(PathMap, MapsProgramsToCommands) {
    const PathMap map(installation());
    using Args = QStringList;
    EXPECT_EQ(map.command("C:\\WINDOWS\\SYSTEM32\\CALC.EXE"), Args{"gnome-calculator"});
    // The older calculator places are plain files under C:, absent on an installed system.
    EXPECT_EQ(map.command("C:\\WINDOWS\\CALC.EXE"), Args{"/srv/zentavo/c/WINDOWS/CALC.EXE"});
    // The viewer setting is split on spaces into a program and its arguments, and each caller
    // argument is mapped too, so the ticket name becomes a path under C.
    EXPECT_EQ(map.command("notepad.exe", {"C:\\WTICKET.txt"}),
              (Args{"gedit", "--standalone", "/srv/zentavo/c/WTICKET.txt"}));
    EXPECT_EQ(map.command("C:\\Quimbo\\UPdate_Zentavo.exe"), Args{"/opt/zentavo/update"});
    // An argument that cannot be mapped empties the whole command, rather than dropping only that
    // argument.
    EXPECT_TRUE(map.command("notepad.exe", {"D:\\x.txt"}).isEmpty());
    // Default-constructed settings name no calculator, so the calculator path yields no command.
    EXPECT_TRUE(PathMap(PathSettings{}).command("C:\\WINDOWS\\SYSTEM32\\CALC.EXE").isEmpty());
}
