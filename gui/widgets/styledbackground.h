// The frame widgets paint their background through the style, so that the
// application style sheet applies to them by object name and class.
#pragma once

class QWidget;

// Paints the widget's background with the style's primitive PE_Widget;
// for a widget's paintEvent.
void paintStyledBackground(QWidget *widget);
