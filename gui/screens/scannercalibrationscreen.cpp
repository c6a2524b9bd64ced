/*
 * Has no content of its own and passes the "mode" parameter on to another screen or closes. For
 * the backlight, the brightness is read from its file into a value record, edited in the spin-box
 * screen, and each change comes back through valueChanged to the file and then the property
 * database. The screen ends when the screen it opened ends.
 */
#include "scannercalibrationscreen.h"

#include <QDebug>
#include <QFile>

#include "guialarmobserver.h"
#include "propertydatabase.h"
#include "scannerpath.h"
#include "screenmanager.h"
#include "spinboxscreen.h"

REGISTER_SCREEN(ScannerCalibrationScreen)

namespace {

const char *const SourceName = "screens/ScannerCalibrationScreen";
const char *const BrightnessPath = "/sys/class/backlight/pwm-backlight.0/brightness";

// The file's first 10 bytes at most, up to the first zero byte and without
// the line end the kernel puts after the value; "50" when it cannot be read.
QString readBrightness()
{
    QFile file(ScannerCalibrationScreen::brightnessFile());
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("50");
    QByteArray bytes = file.read(10);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // A file holding "75" and a line end gives "75". A file that opens but is empty gives an empty
    // text, since the default of "50" covers only a failed open.
    return QString::fromLatin1(bytes).trimmed();
}

} // namespace

ScannerCalibrationScreen::ScannerCalibrationScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("ScannerCalibrationScreen"));
}

QString ScannerCalibrationScreen::brightnessFile()
{
    return QString::fromStdString(scannerPath(BrightnessPath));
}

void ScannerCalibrationScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    // A missing mode, or one that is not a number, becomes 0 and closes the screen.
    executeMode(params.value(QStringLiteral("mode"), 0).toInt());
}

void ScannerCalibrationScreen::executeMode(int mode)
{
    switch (mode) {
    case 1: {
        GenericValueRecord record(ZQUi::Percentage, ZQUi::Modifier(0));
        record.value = readBrightness();
        record.minVal = QStringLiteral("1");
        record.maxVal = QStringLiteral("99");
        record.label = tr("Backlight");
        // The cast gives null when no spin-box screen comes back, and then nothing is connected.
        if (auto *spin = qobject_cast<SpinBoxScreen *>(
                openScreen(QStringLiteral("SpinBoxScreen"), {{QStringLiteral("record"), QVariant::fromValue(record)}})))
            connect(spin, &SpinBoxScreen::valueChanged, this, &ScannerCalibrationScreen::valueChanged);
        break;
    }
    case 2:
        openScreen(QStringLiteral("TSCalibratorScreen"));
        break;
    case 0:
        closeScreen();
        break;
    default:
        printCritical(SourceName, __LINE__, "false", "index %d corrupted", mode);
        break;
    }
}

void ScannerCalibrationScreen::valueChanged(GenericValueRecord &record)
{
    qDebug() << "ScannerCalibrationScreen::valueChanged" << record.value;
    // An invalid value reaches neither the file nor the database.
    if (!record.isValueValid())
        return;
    QFile file(brightnessFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "ScannerCalibrationScreen: backlight not writable:" << file.fileName();
        return;
    }
    const QByteArray text = record.value.toLatin1();
    const bool written = file.write(text) == text.size();
    file.close();
    // QFile buffers what is written, so the bytes may leave only at close. That is why the error
    // state is checked after closing, in addition to the byte count.
    if (!written || file.error() != QFileDevice::NoError) {
        qDebug() << "ScannerCalibrationScreen: backlight not written:" << file.fileName();
        return;
    }
    // Reached only after the file was written without a reported error, so a failed write leaves
    // the stored brightness as it was.
    PropertyDatabase *db = PropertyDatabase::getInstance();
    db->update(db->find(QStringLiteral("variables/Brightness")), record.value);
}

void ScannerCalibrationScreen::screenChildClosed(const QVariantMap &)
{
    // The child's result is ignored, because valueChanged has already handled each change as it
    // came.
    closeScreen();
}
