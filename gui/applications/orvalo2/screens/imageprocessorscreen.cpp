/*
 * Lets the user browse images, edit them, change their patient data and delete them, with child
 * screens for each dialogue. Editing runs in two stages: a click opens a waiting message and
 * starts a timer, then the timer event closes the message, fetches the file if needed, reads the
 * metadata and opens the editor. Results of child screens arrive in screenChildClosed, which tells
 * them apart by screen name, button and action. editorMetaWhole links the two ends of an edit: it
 * is set before the editor opens and decides whether its metadata may be written back.
 */
#include "imageprocessorscreen.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimerEvent>

#include "contentrealm.h"
#include "dcpvrocommand.h"
#include "imagedataselector.h"
#include "languagemanager.h"
#include "menubar.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "screenmanager.h"

REGISTER_SCREEN(ImageProcessorScreen)

namespace {

const QString EditMode = QStringLiteral("edit");
const QString Message = QStringLiteral("MessageScreen");
const QString Editor = QStringLiteral("ImageEditorScreen");
const QString DataScreen = QStringLiteral("ImageDataScreen");
const int WaitMs = 100;

QString setting(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

bool isVariant(const char *name)
{
    return setting("UI/variant").compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QList<ImageData> imagesOf(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QList<ImageData>>() ? value.value<QList<ImageData>>()
                                                                       : QList<ImageData>();
}

// Metadata as the controller stores it: one JSON object (a string
// property may carry its terminating zero).
bool isWholeObject(const QByteArray &bytes)
{
    // Trailing zeros are cut from a copy, because the JSON parser would reject them as text after
    // the object. Truncated text fails to parse, and an array such as "[1]" fails the object test.
    QByteArray text = bytes;
    while (text.endsWith('\0'))
        text.chop(1);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

} // namespace

ImageProcessorScreen::ImageProcessorScreen(QWidget *parent) : StorybookScreen(parent)
{
    setObjectName(QStringLiteral("ImageProcessorScreen"));
}

QString ImageProcessorScreen::getHelpText() const
{
    return mode == EditMode ? QString() : QStringLiteral("TXT_HELP_IMAGEPROCESSORSCREEN");
}

void ImageProcessorScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);

    LanguageManager *language = LanguageManager::getInstance();
    if (isVariant("Vet"))
        patientText = language->translateCommon("TXT_VET_PATIENT");
    else if (isVariant("Ndt"))
        patientText = language->translateCommon("TXT_PROJECT");
    else
        patientText = language->translateCommon("TXT_PATIENT");

    // toInt gives 0 for a missing or non-numeric setting, which selects 30 MiB, that is 31457280
    // bytes. The product is formed in 64 bits, so limits of 2048 MiB and more do not overflow.
    qint64 mib = setting("gui/MaxImageSize").toInt();
    if (mib == 0)
        mib = 30;
    maxImageSize = mib * 1048576;
    qDebug() << "screenInit"
             << "max. image size that is viewable: " << maxImageSize << "Byte";
    const QString downSized = setting("ScannerParameter/useDownSizedImages");
    // A number above 0 switches this on; text such as "true" converts to 0 and leaves it off.
    useDownSizedImages = downSized.toInt() > 0;
    qDebug() << "screenInit"
             << "Flag for downsized images: " << downSized << useDownSizedImages;

    mode = params.value(QStringLiteral("mode")).toString();
    if (mode.isEmpty())
        mode = EditMode;
    imageList = imagesOf(params.value(QStringLiteral("imagelist")));

    // No selector is created on this path, which is why the handlers test it for null. Once the
    // message closes, screenChildClosed finds the list empty and ends this screen.
    if (imageList.isEmpty()) {
        openMessage(mode == EditMode ? tr("Keine Bilder vorhanden!") : tr("Keine Bilder erzeugt!"), 6,
                    QStringLiteral("ButtonOk"));
        return;
    }
    selector = new ImageDataSelector(centralArea, imageList);
    selector->setGeometry(0, 0, centralArea->width(), centralArea->height());
    connect(selector, &ImageDataSelector::imageClicked, this, &ImageProcessorScreen::on_ButtonProcessing_clicked);
    updateMenuButtons();
    // A lone image in "single" mode goes straight to the editor, by the same path as a click.
    if (imageList.size() == 1 && mode == QLatin1String("single"))
        on_ButtonProcessing_clicked();
}

void ImageProcessorScreen::screenDeinit()
{
    // Without this a pending timer could still open the editor after the screen has been shut
    // down.
    if (waitTimer != 0) {
        killTimer(waitTimer);
        waitTimer = 0;
    }
    StorybookScreen::screenDeinit();
}

void ImageProcessorScreen::updateMenuButtons()
{
    QList<MenuEntry> entries;
    // While the image info is shown, the menu offers just the way back and the patient data;
    // deleting and editing return with the normal view.
    if (imageInfoShown) {
        entries = {MenuEntry(QStringLiteral("ButtonBack"), tr("Zurueck"), QString()),
                   MenuEntry(QStringLiteral("ButtonPatient"), patientText, QString())};
    } else {
        entries = {MenuEntry(QStringLiteral("ButtonDelete"), tr("Loeschen"), QString()),
                   MenuEntry(QStringLiteral("ButtonInfo"), tr("Bildinfo"), QString()),
                   MenuEntry(QStringLiteral("ButtonEdit"), tr("Bearbeiten"), QString()),
                   // One action, one word: the button ends the browsing in
                   // every mode (the images are stored already).
                   MenuEntry(QStringLiteral("ButtonOk"), tr("Fertig"), QString())};
    }
    menuBar->setButtons(entries);
}

void ImageProcessorScreen::openMessage(const QString &text, int importance, const QString &buttons,
                                       const QString &action)
{
    QVariantMap params{{QStringLiteral("text"), text},
                       {QStringLiteral("importance"), importance},
                       {QStringLiteral("buttons"), buttons}};
    // The action names the question being asked, and screenChildClosed compares it to choose the
    // next step. Plain notices leave it out.
    if (!action.isEmpty())
        params.insert(QStringLiteral("action"), action);
    openScreen(Message, params);
}

QString ImageProcessorScreen::currentImagePath(const char *caller) const
{
    const ImageData &data = selector->getCurrentImageData();
    QString path = useDownSizedImages ? data.pathImageSmall.getRecord().value : data.pathImage.getRecord().value;
    qDebug() << caller << (useDownSizedImages ? "Using downsized image: " : "Using fullsized image: ") << path;
    // Opening parameters go through the screen manager's "$prop(...)" replacement, so a path with
    // "$" might not arrive as written. The emptied path also makes openImageEditorScreen skip the
    // fetch.
    if (path.contains(QLatin1Char('$'))) {
        qWarning() << caller << "image path with \"$\" taken as missing";
        path.clear();
    }
    return path;
}

bool ImageProcessorScreen::withinSizeLimit(const QString &path, const char *caller)
{
    const QString local = ImageDataSelector::localPath(path);
    // A file that is not there yet counts as 0 bytes and passes, so the check is repeated after
    // the fetch. A size equal to the limit is still accepted; one byte more opens the message.
    const qint64 size = local.isEmpty() ? 0 : QFileInfo(local).size();
    qDebug() << caller << "Image size: " << size << " Size limit for imaging view: " << maxImageSize;
    if (size <= maxImageSize)
        return true;
    openMessage(tr("Das Bild kann am Gerät leider nicht angezeigt werden. Es enthält zuviele Bilddaten."), 5,
                QStringLiteral("ButtonOk"));
    return false;
}

void ImageProcessorScreen::on_ButtonProcessing_clicked()
{
    // A running timer means an opening is already under way, so a second click is ignored.
    if (!selector || imageList.isEmpty() || waitTimer != 0)
        return;
    if (!withinSizeLimit(currentImagePath("on_ButtonProcessing_clicked"), "on_ButtonProcessing_clicked"))
        return;
    // The message is drawn before the slow part (fetch, metadata, image).
    waitScreen = MessageScreen::open(tr("Bitte warten..."), 6, QString());
    // Returning to the event loop for this time lets the message be painted; timerEvent carries on
    // from there.
    waitTimer = startTimer(WaitMs);
}

void ImageProcessorScreen::timerEvent(QTimerEvent *event)
{
    // Timers started elsewhere in the class hierarchy are passed on to the base class.
    if (event->timerId() != waitTimer) {
        StorybookScreen::timerEvent(event);
        return;
    }
    // startTimer repeats until it is killed, so this makes it fire once; the zero also allows the
    // next click.
    killTimer(waitTimer);
    waitTimer = 0;
    if (!waitScreen)
        return;
    BaseScreen *wait = waitScreen;
    waitScreen = nullptr;
    // The message may have been closed in the meantime. The manager is asked for it before the
    // pointer is used, and if it is gone the editor is not opened.
    if (ScreenManager::getInstance()->lastIndexOfScreen(wait) < 0)
        return;
    wait->closeScreen();
    if (!imageList.isEmpty())
        openImageEditorScreen();
}

void ImageProcessorScreen::openImageEditorScreen()
{
    const char *const fn = "openImageEditorScreen";
    const QString path = currentImagePath(fn);
    const QString local = ImageDataSelector::localPath(path);
    // The file is fetched when no local copy exists; one already there is used as it is.
    if (!path.isEmpty() && (local.isEmpty() || !QFileInfo::exists(local)))
        Scanner()->syncFile(path);
    // The file fetched just now passes the same limit.
    if (!withinSizeLimit(path, fn))
        return;
    const int id = selector->getCurrentImageData().getUuid();
    qDebug() << "Image " << path << " uuid=" << id;
    QByteArray meta;
    const int rc = Scanner()->getRawImageMetaData(static_cast<unsigned long>(id), meta);
    // All three must hold: return code 0, some bytes, and a complete JSON object. If one fails the
    // editor still opens, but screenChildClosed will refuse to store what it returns.
    editorMetaWhole = rc == 0 && !meta.isEmpty() && isWholeObject(meta);
    if (!editorMetaWhole)
        qWarning() << fn << "metadata of image" << id << "not read whole, rc" << rc << "length" << meta.size();
    // "$" only stands inside JSON strings: its escape is the same JSON, and
    // the screen manager finds no "$prop(...)" to replace in it.
    meta.replace("$", "\\u0024");
    openScreen(Editor, {{QStringLiteral("image"), local}, {QStringLiteral("meta"), meta}});
}

void ImageProcessorScreen::showNotStoredWarning()
{
    openMessage(tr("Die Aenderung kann nicht im Scanner gespeichert werden."), 4, QStringLiteral("ButtonOk"));
}

void ImageProcessorScreen::screenChildClosed(const QVariantMap &result)
{
    const QString name = result.value(QStringLiteral("screenname")).toString();
    const QString button = result.value(QStringLiteral("button")).toString();
    const QString action = result.value(QStringLiteral("action")).toString();
    if (name == DataScreen && button == QLatin1String("ButtonOk")) {
        if (selector && !imageList.isEmpty()) {
            const QVariant data = result.value(QStringLiteral("data"));
            selector->setCurrentImageData(data.metaType() == QMetaType::fromType<ImageData>() ? data.value<ImageData>()
                                                                                              : ImageData());
        }
    } else if (name == Message && action == QLatin1String("QuestionDelete") && button == QLatin1String("ButtonYes")) {
        // The dental variant asks a second question before deleting. There "ButtonNo" deletes the
        // image, while another answer keeps it and reports that the action was cancelled.
        if (isVariant("Dental"))
            openMessage(tr("Hat der Patient eine Strahlendosis erhalten?"), 6, QStringLiteral("ButtonNo,ButtonYes"),
                        QStringLiteral("QuestionXray"));
        else
            deleteCurrentImage();
    } else if (name == Message && action == QLatin1String("QuestionXray")) {
        if (button == QLatin1String("ButtonNo"))
            deleteCurrentImage();
        else
            openMessage(tr("Die Aktion wurde abgebrochen, da der Patient eine Strahlendosis erhalten hat."), 6,
                        QStringLiteral("ButtonOk"), QStringLiteral("MsgImgNotDeleted"));
    } else if (name == Editor) {
        const QByteArray bytes = result.value(QStringLiteral("changedmeta")).toByteArray();
        qDebug() << "returning from ImageEditorScreen";
        qDebug() << "Metadata size: " << bytes.size();
        qDebug() << (result.contains(QStringLiteral("changedmeta")) ? "Key changedmeta exists"
                                                                    : "Key changedmeta does not exist");
        // Empty or absent metadata means there is nothing to store, so neither the scanner nor the
        // thumbnail is touched.
        if (!bytes.isEmpty() && selector && !imageList.isEmpty()) {
            const int id = selector->getCurrentImageData().getUuid();
            if (!editorMetaWhole) {
                // Written over a metadata read that failed, the editor's
                // entry would replace the image's stored states.
                qWarning() << "image" << id << "metadata not written back: it was not read whole";
                showNotStoredWarning();
            } else {
                qDebug() << "Image uuid=" << id << "writing back image metadata";
                // A return code other than 0 leads to the warning, and the selector is refreshed
                // just after a successful write.
                if (Scanner()->setRawImageMetaData(static_cast<unsigned long>(id), bytes) != 0)
                    showNotStoredWarning();
                else
                    // The thumbnail in the view just saved (turned,
                    // mirrored, inverted), not the one read before.
                    selector->updateData();
            }
        }
    }
    // Checked after each child screen, so both the notice about an empty list and the removal of
    // the last image end in closing this screen.
    if (imageList.isEmpty())
        on_ButtonOk_clicked();
}

void ImageProcessorScreen::deleteCurrentImage()
{
    if (!selector || imageList.isEmpty())
        return;
    qDebug() << "deleteCurrentImage" << selector->getCurrentImageData().getUuid();
    selector->deleteCurrentImage();
}

void ImageProcessorScreen::on_ButtonDelete_clicked()
{
    // This only asks; the deletion follows in screenChildClosed once "QuestionDelete" comes back
    // with "ButtonYes".
    openMessage(tr("Bild loeschen?"), 6, QStringLiteral("ButtonNo,ButtonYes"), QStringLiteral("QuestionDelete"));
}

void ImageProcessorScreen::on_ButtonInfo_clicked()
{
    if (!selector)
        return;
    // The selector reports whether the info is now visible, and the menu is rebuilt to match.
    imageInfoShown = selector->toggleImageInfo();
    updateMenuButtons();
}

void ImageProcessorScreen::on_ButtonBack_clicked()
{
    // Back appears in the menu only while the info is shown, so toggling here hides it again.
    on_ButtonInfo_clicked();
}

void ImageProcessorScreen::on_ButtonEdit_clicked()
{
    on_ButtonProcessing_clicked();
}

void ImageProcessorScreen::on_ButtonPatient_clicked()
{
    if (!selector || imageList.isEmpty())
        return;
    // The editor for patient data gets a copy inside the QVariant; changes take effect when
    // screenChildClosed receives "data" with "ButtonOk".
    openScreen(DataScreen, {{QStringLiteral("data"), QVariant::fromValue(selector->getCurrentImageData())}});
}

void ImageProcessorScreen::on_ButtonOk_clicked()
{
    // The list goes back even when it is empty: ImagePatientSelectScreen rebuilds the patient's
    // group from it, so an empty one removes the row there.
    closeScreen({{QStringLiteral("button"), QStringLiteral("ButtonForward")},
                 {QStringLiteral("imagelist"), QVariant::fromValue(imageList)}});
}
