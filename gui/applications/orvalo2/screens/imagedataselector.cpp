/*
 * Browses a list of images, showing one at a time with its picture, patient values and either date
 * and time or grey values and mode. The constructor builds all the labels once; after that,
 * currentIndex is the state that matters, and moving, replacing or deleting an image ends in
 * updateData(), which fills the labels, the picture and the arrows from the item at that index. A
 * second, independent state, imageInfoShown, selects which of two overlapping sets of widgets is
 * visible. Pictures are read from local files, which are requested from the scanner when they are
 * missing.
 */
#include "imagedataselector.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <algorithm>

#include "corneredframe.h"
#include "dcpvrocommand.h"
#include "grayscalebar.h"
#include "guialarmobserver.h"
#include "icontextbutton.h"
#include "languagemanager.h"
#include "propertydatabase.h"
#include "scannerimagecache.h"
#include "scannermodemanager.h"
#include "scannerpath.h"
#include "screengeometrymanager.h"
#include "xrayimageview.h"

namespace {

ScreenGeometryManager *geometry()
{
    return ScreenGeometryManager::getInstance();
}

// Defines a function that scales its rectangle at the first call and keeps the result. Being a
// function, it does not touch the geometry manager during static initialisation, but a later
// change of scale has no effect on it.
#define SCALED_RECT(NAME, X, Y, W, H)                                                                                  \
    QRect NAME()                                                                                                       \
    {                                                                                                                  \
        static const QRect r = (*geometry())(QRect(X, Y, W, H), false);                                                \
        return r;                                                                                                      \
    }

SCALED_RECT(LABEL_DATABASE, 12, 22, 160, 0)
SCALED_RECT(LABEL_DATABASE_VAL, 12, 38, 160, 0)
SCALED_RECT(LABEL_NAME, 12, 57, 160, 0)
SCALED_RECT(LABEL_NAME_SECOND_VAL, 12, 73, 160, 0)
SCALED_RECT(LABEL_NAME_FIRST_VAL, 12, 93, 160, 0)
SCALED_RECT(LABEL_DATE, 12, 117, 160, 0)
SCALED_RECT(LABEL_DATE_VAL, 12, 133, 160, 0)
SCALED_RECT(LABEL_TIME, 12, 152, 160, 0)
SCALED_RECT(LABEL_TIME_VAL, 12, 168, 160, 0)
SCALED_RECT(LABEL_GRAY, 12, 117, 90, 0)
SCALED_RECT(LABEL_GRAYMIN, 130, 117, 70, 0)
SCALED_RECT(LABEL_GRAYAVER, 210, 117, 70, 0)
SCALED_RECT(LABEL_GRAYMAX, 290, 117, 70, 0)
SCALED_RECT(LABEL_GRAYMIN_VAL, 130, 133, 70, 0)
SCALED_RECT(LABEL_GRAYAVER_VAL, 210, 133, 70, 0)
SCALED_RECT(LABEL_GRAYMAX_VAL, 290, 133, 70, 0)
SCALED_RECT(LABEL_MODE, 12, 152, 350, 0)
SCALED_RECT(LABEL_MODE_VAL, 12, 168, 350, 0)
SCALED_RECT(LABEL_IMAGE, 177, 11, 186, 159)

QSize SIZE_FRAME()
{
    static const QSize s = (*geometry())(QSize(374, 181), false);
    return s;
}

// AXIS is the name of the scaling method to call, scaleX or scaleY, pasted in as a token.
#define SCALED_LENGTH(NAME, AXIS, V)                                                                                   \
    int NAME()                                                                                                         \
    {                                                                                                                  \
        static const int v = geometry()->AXIS(V);                                                                      \
        return v;                                                                                                      \
    }

SCALED_LENGTH(WIDTH_GRAYSCALEBAR, scaleX, 8)
SCALED_LENGTH(DISTX_GRAYSCALEBAR, scaleX, 8)
SCALED_LENGTH(DISTY_GRAYSCALEBAR, scaleY, 2)

const char *const FrameStyle = "color:rgb(101,176,202);";

int settingsNumber(const char *key)
{
    // Text that is not a number gives 0.
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value.toInt();
}

QString variant()
{
    return PropertyDatabase::getInstance()->find(QStringLiteral("UI/variant")).value;
}

bool localFileExists(const QString &path)
{
    // A path that localPath() refuses counts as a file that does not exist.
    const QString local = ImageDataSelector::localPath(path);
    return !local.isEmpty() && QFile::exists(local);
}

} // namespace

// Maps a path on the scanner to the one to open here. A path that is not absolute and normalised,
// or not below /mnt, gives an empty string, which the callers must treat as "no file".
QString ImageDataSelector::localPath(const QString &path)
{
    const std::string fixed = path.toStdString();
    if (!isNormalisedAbsolutePath(fixed) || !isPathBelow(fixed, "/mnt"))
        return QString();
    return QString::fromStdString(scannerPath(fixed));
}

ImageDataSelector::ImageDataSelector(QWidget *parent, QList<ImageData> &list)
    : QWidget(parent), items(list), buttonGroup(new QButtonGroup), geometryManager(ScreenGeometryManager::getInstance())
{
    if (parent)
        setFont(parent->font());
    if (items.isEmpty())
        printCritical("ImageProcessorScreen", 97, "!items.isEmpty()", "list is empty");

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    // The three spacers are the counterparts of the arrows and the counter: updateImageInfo()
    // shows them when those are hidden, so they take up the layout space instead.
    leftSpacer = new QLabel(this);
    rightSpacer = new QLabel(this);
    bottomSpacer = new QLabel(this);
    leftArrow = new IconTextButton(this, false);
    rightArrow = new IconTextButton(this, false);
    leftArrow->setIcon(arrowButtonIcon(QStringLiteral("LEFT")));
    rightArrow->setIcon(arrowButtonIcon(QStringLiteral("RIGHT")));
    for (IconTextButton *arrow : {leftArrow, rightArrow}) {
        // Holding an arrow keeps stepping through the images; buttonClicked() ends this at either
        // end of the list.
        arrow->setAutoRepeat(true);
        keepTouchSize(arrow);
    }
    leftArrow->setObjectName(QStringLiteral("ArrowLeft"));
    rightArrow->setObjectName(QStringLiteral("ArrowRight"));
    leftArrow->setEnabled(false);
    rightArrow->setEnabled(items.size() > 1);
    // The ids 0 and 1 are what buttonClicked() tells the directions apart by.
    buttonGroup->addButton(leftArrow, 0);
    buttonGroup->addButton(rightArrow, 1);
    imageFrame = new CorneredFrame(this);
    imageFrame->setObjectName(QStringLiteral("ImageFrame"));
    imageFrame->setFrameSizes(geometryManager->scaleX(10), 4, 2);
    imageFrame->setFrameColor(QColor(101, 176, 202, 255));
    // Equal minimum and maximum sizes fix the frame, which the label coordinates require, as they
    // do not follow a resize.
    imageFrame->setMinimumSize(SIZE_FRAME());
    imageFrame->setMaximumSize(SIZE_FRAME());
    row->addWidget(leftSpacer);
    row->addWidget(leftArrow);
    row->addWidget(imageFrame);
    row->addWidget(rightArrow);
    row->addWidget(rightSpacer);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, geometryManager->scaleY(6), 0, 0);
    column->addLayout(row);
    counterLabel = new QLabel(this);
    counterLabel->setObjectName(QStringLiteral("Counter"));
    QFont counterFont(font().family());
    counterFont.setPointSize((*geometryManager)(FontSize(7)));
    counterLabel->setFont(counterFont);
    counterLabel->setAlignment(Qt::AlignCenter);
    counterLabel->setStyleSheet(QString::fromLatin1(FrameStyle));
    counterLabel->setText(QStringLiteral("1/%1").arg(items.size()));
    column->addWidget(counterLabel);
    column->addWidget(bottomSpacer);

    // The order matters: computeGeometry() creates the labels and imageButton, updateData() fills
    // them, and updateImageInfo() hides one set. The connection to imageButton below also needs it
    // to exist.
    computeGeometry();
    updateData();
    updateImageInfo();

    connect(buttonGroup, &QButtonGroup::idClicked, this, &ImageDataSelector::buttonClicked);
    connect(imageButton, &QAbstractButton::clicked, this, &ImageDataSelector::imageClicked);
}

ImageDataSelector::~ImageDataSelector()
{
    // The group was created without a parent, so nothing else deletes it. It does not own its
    // buttons; those go with this widget.
    delete buttonGroup;
}

// Creates the picture button, the grey bar and all labels, besides placing them. A second call
// would add a second set on top of the first, so it belongs in the constructor alone.
void ImageDataSelector::computeGeometry()
{
    imageButton = new IconTextButton(imageFrame, false);
    imageButton->setGeometry(LABEL_IMAGE());
    imageButton->setStyleSheet(QStringLiteral("background:rgb(46,46,46);"));
    imageButton->setObjectName(QStringLiteral("ButtonProcessing"));

    grayScaleBar = new GrayScaleBar(imageButton);
    // The bar lies inside the picture button, with the same gap above and below: before scaling,
    // 159 - 2 * 2 = 155 high.
    grayScaleBar->setGeometry(DISTX_GRAYSCALEBAR(), DISTY_GRAYSCALEBAR(), WIDTH_GRAYSCALEBAR(),
                              LABEL_IMAGE().height() - 2 * DISTY_GRAYSCALEBAR());
    grayScaleBar->setMinMax(settingsNumber("ScannerParameter/grayMin"), settingsNumber("ScannerParameter/grayMax"));

    QString identity;
    QString name;
    const QString v = variant();
    LanguageManager *language = LanguageManager::getInstance();
    // Two variants have their own wording for the id and the name; an unknown or empty variant
    // gets the patient wording.
    if (v.compare(QLatin1String("Vet"), Qt::CaseInsensitive) == 0) {
        identity = language->translateCommon("TXT_VET_PATIENT_DATABASEID");
        name = language->translateCommon("TXT_VET_PATIENT_ANIMALNAME");
    } else if (v.compare(QLatin1String("Ndt"), Qt::CaseInsensitive) == 0) {
        identity = language->translateCommon("TXT_PROJECT_DATABASEID");
        name = language->translateCommon("TXT_PROJECT_NAME");
    } else {
        identity = tr("K.-Nr.");
        name = tr("Name");
    }

    createTextLabel(identity, LABEL_DATABASE());
    databaseValue = createValueLabel(LABEL_DATABASE_VAL());
    createTextLabel(name, LABEL_NAME());
    nameSecondValue = createValueLabel(LABEL_NAME_SECOND_VAL());
    nameFirstValue = createValueLabel(LABEL_NAME_FIRST_VAL());
    dateLabel = createTextLabel(tr("Datum"), LABEL_DATE());
    dateValue = createValueLabel(LABEL_DATE_VAL());
    timeLabel = createTextLabel(tr("Uhrzeit"), LABEL_TIME());
    timeValue = createValueLabel(LABEL_TIME_VAL());
    grayLabel = createTextLabel(tr("Grauwerte"), LABEL_GRAY());
    grayMinLabel = createTextLabel(tr("min."), LABEL_GRAYMIN());
    grayMaxLabel = createTextLabel(tr("max."), LABEL_GRAYMAX());
    grayAverLabel = createTextLabel(tr("mittel"), LABEL_GRAYAVER());
    grayMinValue = createValueLabel(LABEL_GRAYMIN_VAL());
    grayMaxValue = createValueLabel(LABEL_GRAYMAX_VAL());
    grayAverValue = createValueLabel(LABEL_GRAYAVER_VAL());
    modeLabel = createTextLabel(tr("Modus"), LABEL_MODE());
    modeValue = createValueLabel(LABEL_MODE_VAL());
}

QLabel *ImageDataSelector::placeLabel(QLabel *label, int fontSize, const QRect &rect)
{
    QFont f(font().family());
    f.setPointSize((*geometryManager)(FontSize(fontSize)));
    label->setFont(f);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // The rectangle's y is the line the text stands on: the label's own
    // height above it (not the height of a label not yet laid out, which
    // would lift the first line out of the frame on the small screen).
    const QFontMetrics metrics(f);
    // A value label is still empty when it is placed, so its size hint alone might not leave room
    // for a line of text; the font's height is the lower limit.
    const int h = std::max(label->sizeHint().height(), metrics.height());
    // With y = 117, a height of 20 and a descent of 4 the label runs from 101 to 121.
    // Bottom-aligned text then stands on 121 - 4 = 117.
    label->setGeometry(rect.x(), rect.y() - h + metrics.descent(), rect.width(), h);
    return label;
}

QLabel *ImageDataSelector::createTextLabel(const QString &text, const QRect &rect)
{
    return placeLabel(new QLabel(text, imageFrame), 1, rect);
}

QLabel *ImageDataSelector::createValueLabel(const QRect &rect)
{
    auto *label = new QLabel(imageFrame);
    label->setObjectName(QStringLiteral("Value"));
    // Patient values come from any client: never read as markup.
    label->setTextFormat(Qt::PlainText);
    return placeLabel(label, 7, rect);
}

void ImageDataSelector::updateValueLabel(QLabel *label, const QString &text)
{
    label->setText(text);
}

void ImageDataSelector::updateData()
{
    // An index outside the list, as after the last image was deleted, shows a default record
    // instead of reading past the end.
    const ImageData data = (currentIndex >= 0 && currentIndex < items.size()) ? items.at(currentIndex) : ImageData();
    updateValueLabel(databaseValue, data.patientId.getRecord().value);
    updateValueLabel(nameSecondValue, data.patientLastName.getRecord().value);
    updateValueLabel(nameFirstValue, data.patientFirstName.getRecord().value);

    const QDate date = QDate::fromString(data.contentDate.getRecord().value, QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(data.contentTime.getRecord().value, QStringLiteral("hhmmss"));
    const QDateTime when(date, time);
    LanguageManager *language = LanguageManager::getInstance();
    // Both parts have to parse, because the translated texts are made from one combined value; if
    // either fails, both labels stay blank. A time of "142530" is read as 14:25:30.
    const bool valid = date.isValid() && time.isValid();
    updateValueLabel(dateValue, valid ? language->translateDate(when, LanguageManager::DATETIME_NORMAL) : QString());
    updateValueLabel(timeValue, valid ? language->translateTime(when, LanguageManager::DATETIME_NORMAL) : QString());

    updateValueLabel(modeValue, ScannerModeManager::getInstance()->uuidToModeName(
                                    ScannerModeManager::modeNumber(data.acquisitionModeId.getRecord().value)));
    updateValueLabel(grayMinValue, data.smallestPixelValue.getRecord().value);
    updateValueLabel(grayMaxValue, data.largestPixelValue.getRecord().value);
    updateValueLabel(grayAverValue, data.averagePixelValue.getRecord().value);

    QString path = data.pathImageThumb.getRecord().value;
    // The thumbnail is preferred: if it is not there locally it is requested once, and if it is
    // still missing the full image is requested and used in its place.
    if (!localFileExists(path))
        Scanner()->syncFile(path);
    if (!localFileExists(path)) {
        path = data.pathImage.getRecord().value;
        Scanner()->syncFile(path);
    }
    // Stays empty when there is no path or the file does not load, so that the previous image's
    // picture is cleared and not left standing beside new data.
    QIcon icon;
    const QString local = localPath(path);
    QImage picture;
    if (!local.isEmpty() && picture.load(local)) {
        // The thumbnail in the view the user saved: turned, mirrored and
        // inverted as the editor shows it.
        QByteArray meta;
        if (Scanner()->getRawImageMetaData(static_cast<unsigned long>(data.getUuid()), meta) == 0) {
            const Image::OperationSet view = XrayImageView::savedView(meta);
            if (view.invert)
                picture.invertPixels();
            if (view.imageState != 0)
                picture = picture.transformed(Image::orientation(view.imageState));
        }
        // Scaled after turning, because a quarter turn swaps width and height. A 300 x 200 picture
        // turned to 200 x 300 fits the unscaled 186 x 159 area as 106 x 159.
        icon.addPixmap(
            QPixmap::fromImage(picture.scaled(LABEL_IMAGE().size(), Qt::KeepAspectRatio, Qt::FastTransformation)),
            QIcon::Normal, QIcon::Off);
    }
    imageButton->setIcon(icon);
    imageButton->setIconSize(LABEL_IMAGE().size());

    grayScaleBar->setAverage(data.largestPixelValue.getRecord().value.toInt());
    // The index counts from 0 and the display from 1, so index 0 of five images gives "1/5". With
    // an empty list and index -1 it reads "0/0", and both arrows are disabled.
    counterLabel->setText(QStringLiteral("%1/%2").arg(currentIndex + 1).arg(items.size()));
    leftArrow->setEnabled(currentIndex > 0);
    rightArrow->setEnabled(currentIndex + 1 < items.size());
}

// Switches between two sets of widgets that share the same area. The id and name labels are in
// neither list and stay visible in both views. With the info shown the arrows are hidden, so the
// image cannot be changed by them.
void ImageDataSelector::updateImageInfo()
{
    const bool info = imageInfoShown;
    for (QWidget *w : std::initializer_list<QWidget *>{dateLabel, timeLabel, dateValue, timeValue, imageButton,
                                                       leftArrow, rightArrow, counterLabel})
        w->setVisible(!info);
    for (QWidget *w : std::initializer_list<QWidget *>{grayLabel, grayMinLabel, grayMaxLabel, grayAverLabel,
                                                       grayMinValue, grayMaxValue, grayAverValue, modeLabel, modeValue,
                                                       leftSpacer, rightSpacer, bottomSpacer})
        w->setVisible(info);
}

// Returns the new state, true when the grey values and the mode are now shown.
bool ImageDataSelector::toggleImageInfo()
{
    imageInfoShown = !imageInfoShown;
    updateImageInfo();
    return imageInfoShown;
}

// currentIndex must be valid, so the list may not be empty. Changes made through the reference do
// not appear until updateData() runs, and the reference must not be kept across a removal from the
// list.
ImageData &ImageDataSelector::getCurrentImageData()
{
    return items[currentIndex];
}

void ImageDataSelector::setCurrentImageData(const ImageData &data)
{
    // Needs a valid currentIndex just like getCurrentImageData(), but redraws at once.
    items[currentIndex] = data;
    updateData();
}

void ImageDataSelector::deleteCurrentImage()
{
    if (currentIndex < 0 || currentIndex >= items.size())
        return;
    // Read before the removal, since the item is gone from the list by the time the cache is told.
    const int id = items.at(currentIndex).getUuid();
    // The list entry is removed after the scanner has reported success, so a failed removal leaves
    // the image on display.
    if (Scanner()->removeImage(static_cast<unsigned long>(id)) == 0) {
        items.removeAt(currentIndex);
        // The index stays and then points to the next image. After the last of three is removed,
        // index 2 becomes 1; after the only one, it becomes -1, which updateData() shows as an
        // empty record.
        if (currentIndex >= items.size())
            currentIndex = items.size() - 1;
        updateData();
    }
    // Done after a failed removal too, so the cached entry is dropped in both cases.
    ScannerImageCache::getInstance()->invalidate(static_cast<unsigned int>(id));
}

void ImageDataSelector::buttonClicked(int id)
{
    if (id == 0) {
        if (currentIndex > 0) {
            --currentIndex;
            updateData();
        } else {
            // There is nothing further in this direction: releasing the arrow ends the auto repeat
            // of a button that is still held.
            leftArrow->setDown(false);
        }
    } else if (id == 1) {
        if (currentIndex < items.size() - 1) {
            ++currentIndex;
            updateData();
        } else {
            rightArrow->setDown(false);
        }
    }
}
