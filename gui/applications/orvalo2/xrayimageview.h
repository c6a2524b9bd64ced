// The display model of one 16-bit grey X-ray image, as the image editor
// shows it. The image is held in a QImage of Format_RGB16 used as a raw
// sample array (each 16-bit word one sample 0 to 65535, never an RGB565
// colour). A 65536-bin histogram gives the window (the stretch of the
// sample range spread over the display range, windowLut); gamma, contrast,
// brightness and inversion turn it into the 8-bit display table
// (displayLut), through which the picture is built with one look-up per
// pixel. Adjustments recompute only the display table; orientation changes
// touch no table and no picture (the editor turns the picture by
// imageOperations.imageState).
//
// setImage() opens an image with the presentation states of its metadata
// JSON; getImageMeta() writes the user's state back into that JSON as the
// "USER" state. Event-loop thread only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QVector>

#include <json/json.h>

#include <cstdint>

#include "imageoperations.h"

class XrayImageView {
public:
    static constexpr int LutEntries = 65536;

    XrayImageView();
    ~XrayImageView();

    // Reads the file through the reader "pnghalvik"; an image that is not
    // 16-bit grey is turned into one (grey * 256). False, with the view
    // unchanged, when the file cannot be read.
    bool loadImage(const QString &path);
    // Counts the samples 1 to 65520 of the image.
    void calculateHistogram();
    // The window without lowPpm and highPpm parts per million of the
    // counted pixels at the dark and the bright end.
    void getMinMax(int lowPpm, int highPpm, int &min, int &max);
    // windowMin, windowMax and windowLut from imageOperations' windowing.
    void calculateWindow();
    // The construction-time tables: sample v to v >> 8.
    void resetLut();
    // displayLut from windowLut and imageOperations' display curve.
    void calculateLut();
    // The picture through the display table, rebuilt when outdated: as
    // large as the image (4 bytes a pixel beside the image's 2).
    const QPixmap &pixmap() const;
    // A picture of part of the image through the display table, no larger
    // than what a screen shows of it: of the image's pixels in `source`
    // (clipped to the image) every step-th sample of every step-th line,
    // from the top left one on; step 1 takes every sample. Null when
    // nothing of the source lies on the image. Nothing is kept.
    QImage pictureOf(const QRect &source, int step) const;
    // Counts every change of the display table (as the pictures show it).
    quint64 displayVersion() const { return m_displayVersion; }
    // The image's raw words as a picture, without the tables.
    QPixmap toPixmap() const;

    // Applies one operation; the result tells the caller what to do next
    // (the operation itself for an orientation change, OperationLutChanged
    // when the picture must be fetched again, OperationNone otherwise).
    Image::Operation applyImageOperation(Image::Operation op, bool addUndo);
    void addToUndo(const Image::Operation &op);
    // The operation that reverses the newest one (to be applied without
    // undo); OperationNone on an empty stack.
    Image::Operation undo();
    bool isUndoStackEmpty() const;
    // No "USER" state read or written, and nothing to undo.
    bool isOriginal() const;
    // The average displayed grey of the image's border, 0 to 255.
    int getAverageBorderColor() const;
    // OperationRotate90CW for an image taller than wide, else OperationNone.
    int objectSpecificOperation();
    void dumpImageOperations(const Image::OperationSet &set) const;

    // Presentation states: opens the image with the states of the metadata
    // JSON text (false only when the image cannot be loaded), and returns
    // the metadata with the user's state stored as the "USER" state.
    bool setImage(const QString &path, const QByteArray &metadata);
    QByteArray getImageMeta();
    Image::OperationSet getImageOperationsFromPresentationState(const Json::Value &state) const;
    // The set of one presentation state, without logging.
    static Image::OperationSet operationsOfState(const Json::Value &state);
    // The view the user saved ("USER"), else the controller's proposal
    // ("INITIAL"), relative to the stored picture; the default set when the
    // metadata holds neither (or is no JSON).
    static Image::OperationSet savedView(const QByteArray &metadata);
    void setPresentationStateFromImageOperations(Json::Value &target, const Image::OperationSet &set) const;

    QImage image;
    QVector<Image::Operation> undoStack;
    QVector<uint16_t> windowLut;
    QVector<uint8_t> displayLut;
    int lutSize = LutEntries;
    mutable QPixmap cachedPixmap;
    mutable QImage picture; // the memory of cachedPixmap's picture, reused
    // Set from the start, so that an image opened without metadata is shown
    // through the tables of the default set.
    mutable bool pixmapOutdated = true;
    QVector<uint32_t> histogram;
    int windowMin = 1;
    int windowMax = 65520;
    int histogramCount = 0;
    Image::OperationSet imageOperations;
    Json::Value metaData;
    int originalIndex = -1;
    int initialIndex = -1;
    int userIndex = -1;
    Image::OperationSet originalSet;

private:
    // The display table widened to opaque grey pixels, made again after a
    // change of the table.
    const QRgb *colours() const;
    mutable QVector<QRgb> m_colours;
    mutable quint64 m_coloursVersion = ~quint64(0);
    quint64 m_displayVersion = 0;
};
