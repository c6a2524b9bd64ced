// The entry of lantgui: the log handler first, the version, then the
// application objects; the rest of the start-up runs from the event loop.
#include <QDebug>
#include <QtPlugin>

#include "application.h"
#include "baseapplication.h"
#include "lantguilog.h"

// The 16-bit PNG reader, for every QImageReader of the program.
Q_IMPORT_PLUGIN(PngHalvikPlugin)

int main(int argc, char **argv)
{
    qInstallMessageHandler(zqQtMessageOutput);
    qDebug().noquote().nospace() << "Version: " << ' ' << BaseApplication::Version << ' ' << __DATE__ << ' ' << __TIME__
                                 << ' ' << '\n';
    // The point sizes of the screen geometry are those of the panel, which
    // draws 72 points to the inch (one point, one pixel); Qt 6 would
    // otherwise take 96 and draw every text a third larger than its place.
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "72");
    Application app(argc, argv);
    int result = 0;
    {
        BaseApplication base(nullptr);
        result = app.exec();
    }
    return result;
}
