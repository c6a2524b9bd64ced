// The image strip of the image processor: one image of a list at a time,
// its thumbnail in a cornered frame between two arrows, a counter under
// the frame, and beside the thumbnail the identity, date and time of the
// image. A second page shows the grey-value statistics and the scan mode.
// The strip works on its owner's list by reference: paging reads it,
// deleting an image removes it there.
#pragma once

#include <QButtonGroup>
#include <QList>
#include <QWidget>

#include "imagedata.h"

class CorneredFrame;
class GrayScaleBar;
class IconTextButton;
class QLabel;
class ScreenGeometryManager;

class ImageDataSelector : public QWidget {
    Q_OBJECT

public:
    ImageDataSelector(QWidget *parent, QList<ImageData> &items);
    ~ImageDataSelector() override;

    void updateData();
    void updateImageInfo();
    bool toggleImageInfo();
    // Only while the list is not empty.
    ImageData &getCurrentImageData();
    void setCurrentImageData(const ImageData &data);
    // Deletes the shown image on the scanner and, when that worked, from the
    // list; the cache entry of the image is dropped in both cases.
    void deleteCurrentImage();

    // The local copy of a controller path (scannerPath): only image folders
    // below "/mnt" are fetched, so any other path has none (empty).
    static QString localPath(const QString &path);

    int index() const { return currentIndex; }
    bool infoShown() const { return imageInfoShown; }

signals:
    void imageClicked();

public slots:
    void buttonClicked(int id);

private:
    void computeGeometry();
    QLabel *createTextLabel(const QString &text, const QRect &rect);
    QLabel *createValueLabel(const QRect &rect);
    void updateValueLabel(QLabel *label, const QString &text);
    QLabel *placeLabel(QLabel *label, int fontSize, const QRect &rect);

    QList<ImageData> &items;
    IconTextButton *leftArrow;
    IconTextButton *rightArrow;
    int currentIndex = 0;
    QButtonGroup *buttonGroup;
    CorneredFrame *imageFrame;
    QLabel *leftSpacer;
    QLabel *rightSpacer;
    QLabel *bottomSpacer;
    QLabel *counterLabel;
    QLabel *databaseValue = nullptr;
    QLabel *nameSecondValue = nullptr;
    QLabel *nameFirstValue = nullptr;
    QLabel *dateLabel = nullptr;
    QLabel *dateValue = nullptr;
    QLabel *timeLabel = nullptr;
    QLabel *timeValue = nullptr;
    QLabel *grayLabel = nullptr;
    QLabel *grayMinLabel = nullptr;
    QLabel *grayMaxLabel = nullptr;
    QLabel *grayAverLabel = nullptr;
    QLabel *grayMinValue = nullptr;
    QLabel *grayMaxValue = nullptr;
    QLabel *grayAverValue = nullptr;
    QLabel *modeLabel = nullptr;
    QLabel *modeValue = nullptr;
    IconTextButton *imageButton = nullptr;
    GrayScaleBar *grayScaleBar = nullptr;
    bool imageInfoShown = false;
    ScreenGeometryManager *geometryManager;
};
