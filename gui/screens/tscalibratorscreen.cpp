/*
 * Runs a calibration as a chain of signals: the constructor opens the touch device, scales the
 * five targets and shows the first, and each done signal of the cross-hair brings pointDone, which
 * stores one pair of raw and display positions and moves on. After the fifth pair
 * perform_calibration fits the coefficients, and only a successful fit adds the OK button. That
 * button's slot writes the file through replaceCalibrationFile and then restarts the touch input.
 * m_pointIndex and m_calibration carry the progress between these calls.
 */
#include "tscalibratorscreen.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <QDebug>
#include <QFile>
#include <QLabel>

#include <sys/stat.h>
#include <unistd.h>

#include "atomicfile.h"
#include "calibcrosshair.h"
#include "contentrealm.h"
#include "infofield.h"
#include "menubar.h"
#include "messagescreen.h"
#include "rawtouch.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "statusbar.h"

REGISTER_SCREEN(TSCalibratorScreen)

namespace {

// Must equal the array length of 5 in calibr: both the fit and pointDone index those arrays up to
// this count.
const int PointCount = 5;

// Replaces the file whole with the text: a new file beside it, mode 0644,
// written, synced and renamed over the old name (a link there is replaced,
// not followed). False, with the old file untouched, on any failure.
bool replaceCalibrationFile(const QString &path, const QByteArray &text)
{
    const std::string target = QFile::encodeName(path).toStdString();
    std::string temp;
    // A negative result is an error number with its sign turned, hence strerror(-fd).
    const int fd = createFileBeside(target, &temp);
    if (fd < 0) {
        qCritical() << "TSCalibratorScreen: cannot create a file beside" << path << ":" << std::strerror(-fd);
        return false;
    }
    // Names the first step that failed. The else-if chain skips the later ones, so an incomplete
    // file is never synced or renamed.
    const char *step = nullptr;
    int error = 0;
    if (fchmod(fd, 0644) != 0)
        step = "fchmod";
    else if ((error = writeAllBytes(fd, text.constData(), size_t(text.size()))) != 0)
        step = "write";
    else if (fsync(fd) != 0)
        step = "fsync";
    // fchmod and fsync report through errno, whereas writeAllBytes has already put its negative
    // code in error. This has to happen before close, which may overwrite errno.
    if (step && error == 0)
        error = -errno;
    // Closes on every path so the descriptor does not leak, but reports its own error only when no
    // earlier step failed.
    if (::close(fd) != 0 && !step) {
        step = "close";
        error = -errno;
    }
    // The temporary file lies in the target's folder, so the rename stays within one file system
    // and swaps the name in one step: a reader finds either the old content or the new.
    if (!step && std::rename(temp.c_str(), target.c_str()) != 0) {
        step = "rename";
        error = -errno;
    }
    if (step) {
        qCritical() << "TSCalibratorScreen: writing" << path << "failed at" << step << ":" << std::strerror(-error);
        ::unlink(temp.c_str());
        return false;
    }
    // Makes the rename itself durable. The result is true whatever comes of this, as the new file
    // is already in place.
    syncFolderOf(target);
    return true;
}

} // namespace

TSCalibratorScreen::TSCalibratorScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("TSCalibratorScreen"));
    QRect content = centralArea->geometry();
    // setTop keeps the bottom edge, so the area grows upwards into the room of the two hidden
    // bars.
    content.setTop(0);
    centralArea->setGeometry(content);
    statusBar->hide();
    infoArea->hide();

    const ScreenGeometryManager &geo = *geometryManager;
    m_message = new QLabel(centralArea);
    m_message->setObjectName(QStringLiteral("calibrationMessage"));
    m_message->setFont(QFont(font().family(), geo(FontSize(7))));
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    m_message->setText(tr("Bitte druecken Sie auf den Punkt"));
    m_message->setGeometry(geo(QRect(0, 90, 480, 200), false));

    m_entries = {MenuEntry(QStringLiteral("#TSCalibratorScreen"), QString(), QString()),
                 MenuEntry(QStringLiteral("ButtonAbort"), tr("Abbrechen"), QString())};
    menuBar->setButtons(m_entries);

    // Needs m_message to exist already, because refuse writes its text there.
    const bool usable = openTsDriver();

    const QPoint design[PointCount] = {QPoint(60, 60), QPoint(420, 60), QPoint(420, 180), QPoint(60, 180),
                                       QPoint(240, 120)};
    // Scales each design position and cuts off the fraction: x = 60 with a factor of 1.66 gives
    // 99.6 and becomes 99.
    for (const QPoint &p : design)
        m_targets.append(QPoint(int(float(p.x()) * geo.scaleFactorX()), int(float(p.y()) * geo.scaleFactorY())));

    // An unusable device is never read: the target gets none and stays hidden.
    m_crossHair = new CalibCrossHair(usable ? m_device : nullptr, centralArea);
    connect(m_crossHair, &CalibCrossHair::done, this, &TSCalibratorScreen::pointDone);
    m_pointIndex = 0;
    nextPoint();
    if (!usable)
        m_crossHair->hide();
}

TSCalibratorScreen::~TSCalibratorScreen()
{
    // Also closes a device that opened but could not be configured, since openTsDriver leaves
    // m_device set in that case.
    if (m_device)
        rawTouchSource()->close(m_device);
}

bool TSCalibratorScreen::openTsDriver()
{
    const QString path = touchDevicePath();
    m_device = rawTouchSource()->open(path, true);
    if (!m_device) {
        qDebug() << "TSCalibratorScreen: ts_open failed for" << path;
        refuse(tr("Kein Touch-Gerät gefunden. Die Kalibrierung ist nicht möglich."));
        return false;
    }
    if (rawTouchSource()->configure(m_device) != 0) {
        qDebug() << "TSCalibratorScreen: ts_config failed for" << path;
        refuse(tr("Das Touch-Gerät lässt sich nicht einrichten. Die Kalibrierung ist nicht möglich."));
        return false;
    }
    return true;
}

// Said on a message and left on the screen behind it, in place of the
// request to press a target that is not shown.
void TSCalibratorScreen::refuse(const QString &text)
{
    m_message->setText(text);
    MessageScreen::open(text, 5, QStringLiteral(",,ButtonOk"));
}

// Needs m_pointIndex below the number of targets. The constructor calls it with 0, and pointDone
// checks the bound first.
void TSCalibratorScreen::nextPoint()
{
    m_crossHair->setMiddlePoint(m_targets.at(m_pointIndex));
}

void TSCalibratorScreen::showFailure()
{
    m_message->setText(tr("Kalibrierung: Fehler!"));
}

void TSCalibratorScreen::pointDone(const QPoint &midPoint, const QPoint &devPoint, bool ok)
{
    // A failed target ends the run: the index stays where it is and no further target is set.
    if (!ok) {
        showFailure();
        m_crossHair->hide();
        return;
    }
    // A signal arriving after the fifth point would write past the end of the arrays.
    if (m_pointIndex >= PointCount)
        return;
    // The fit maps to display coordinates, so the target's position is converted before it is
    // stored.
    const QPoint display = geometryManager->toDisplayCoordinates(midPoint);
    m_calibration.rawX[m_pointIndex] = devPoint.x();
    m_calibration.rawY[m_pointIndex] = devPoint.y();
    m_calibration.displayX[m_pointIndex] = display.x();
    m_calibration.displayY[m_pointIndex] = display.y();
    ++m_pointIndex;
    if (m_pointIndex < m_targets.size()) {
        nextPoint();
        return;
    }
    m_crossHair->hide();
    if (!perform_calibration(&m_calibration)) {
        showFailure();
        return;
    }
    // Reached at most once, as the index check above turns away further points; the button is
    // therefore not added twice.
    m_entries.append(MenuEntry(QStringLiteral("ButtonOk"), tr("OK"), QString()));
    menuBar->setButtons(m_entries);
    m_message->setText(tr("Kalibrierung erfolgreich. OK fuer Speichern."));
}

// Solves the normal equations for display = constant + xFactor * rawX + yFactor * rawY. The sums
// form the symmetric matrix (n x y; x x2 xy; y xy y2), which is inverted once and used for both
// display axes.
int TSCalibratorScreen::perform_calibration(calibr *c)
{
    // Single precision throughout, as tslib's own calibration does; the
    // products of two integers are formed in 64 bits, so large raw ranges
    // cannot overflow before they are converted.
    float n = 0, x = 0, y = 0, x2 = 0, y2 = 0, xy = 0;
    for (int j = 0; j < PointCount; ++j) {
        const int64_t rx = c->rawX[j];
        const int64_t ry = c->rawY[j];
        n += 1.0f;
        x += float(rx);
        y += float(ry);
        x2 += float(rx * rx);
        y2 += float(ry * ry);
        xy += float(rx * ry);
    }
    const float det = n * (x2 * y2 - xy * xy) + x * (xy * y - x * y2) + y * (x * xy - y * x2);
    // Points on one line, or all in one spot, make the determinant zero up to rounding. Five times
    // the raw point (1, 1) makes every sum 5 and the determinant 0. The coefficients are left
    // untouched then.
    if (double(det) < 0.1 && double(det) > -0.1) {
        std::printf("ts_calibrate: determinant is too small -- %f\n", double(det));
        std::fflush(stdout);
        return 0;
    }
    // Six of the nine elements are enough, because the inverse of a symmetric matrix is symmetric
    // too.
    const float i11 = (x2 * y2 - xy * xy) / det;
    const float i12 = (xy * y - x * y2) / det;
    const float i13 = (x * xy - y * x2) / det;
    const float i22 = (n * y2 - y * y) / det;
    const float i23 = (x * y - n * xy) / det;
    const float i33 = (n * x2 - x * x) / det;

    const int *display[2] = {c->displayX, c->displayY};
    for (int axis = 0; axis < 2; ++axis) {
        float z = 0, zx = 0, zy = 0;
        for (int j = 0; j < PointCount; ++j) {
            const int64_t d = display[axis][j];
            z += float(d);
            zx += float(d * c->rawX[j]);
            zy += float(d * c->rawY[j]);
        }
        const float constant = i11 * z + i12 * zx + i13 * zy;
        const float xFactor = i12 * z + i22 * zx + i23 * zy;
        const float yFactor = i13 * z + i23 * zx + i33 * zy;
        // Fixed point with 16 fraction bits, cut towards zero: a factor of 0.125 becomes 8192 and
        // a constant of -20 becomes -1310720. A raw x of 2048 then gives (8192 * 2048 - 1310720) /
        // 65536 = 236, leaving out the raw y part. Axis 0 fills elements 0 to 2, axis 1 elements 3
        // to 5.
        c->coefficients[3 * axis + 0] = int(double(constant) * 65536.0);
        c->coefficients[3 * axis + 1] = int(double(xFactor) * 65536.0);
        c->coefficients[3 * axis + 2] = int(double(yFactor) * 65536.0);
        std::printf("%f %f %f\n", double(constant), double(xFactor), double(yFactor));
    }
    c->coefficients[6] = 65536;
    std::fflush(stdout);
    return 1;
}

QByteArray TSCalibratorScreen::calibrationText(const calibr &c)
{
    const int *a = c.coefficients;
    // The array holds the constant first but the file wants it after the two factors, hence the
    // order 1, 2, 0 and 4, 5, 3.
    QByteArray text = QString::asprintf("%d %d %d %d %d %d %d", a[1], a[2], a[0], a[4], a[5], a[3], a[6]).toLatin1();
    // Appended to the array so that size() counts it and the writer puts it into the file.
    text.append('\0');
    return text;
}

void TSCalibratorScreen::on_ButtonOk_clicked()
{
    std::printf("Calibration constants: ");
    for (int value : m_calibration.coefficients)
        std::printf("%d ", value);
    std::printf("\n");
    std::fflush(stdout);

    const QString path = touchCalibrationPath();
    if (!replaceCalibrationFile(path, calibrationText(m_calibration))) {
        showFailure();
        return;
    }
    qDebug() << "Result of calibration saved";
    // Only after the file has been replaced, so the restarted input can pick up the new values.
    restartTouchInput();
    // The result spells "ButtonOK" while the button's id is "ButtonOk"; a caller comparing the
    // text must use this spelling.
    closeScreen({{QStringLiteral("button"), QStringLiteral("ButtonOK")}});
}

void TSCalibratorScreen::on_ButtonAbort_clicked()
{
    closeScreen(QVariantMap());
}
