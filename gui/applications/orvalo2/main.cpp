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
    qDebug().noquote().nospace() << "Version: " << ' ' << BaseApplication::Version << ' ' << __DATE__ << ' '
                                 << __TIME__ << ' ' << '\n';
    Application app(argc, argv);
    int result = 0;
    {
        BaseApplication base(nullptr);
        result = app.exec();
    }
    return result;
}
