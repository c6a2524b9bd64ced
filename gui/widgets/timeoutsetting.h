// The time of the widgets that hide or close themselves when nobody touches
// them (sliders, the hidden icon menu bar): the setting "gui/SliderTimeOut"
// in milliseconds, read once by each widget when it is built.
#pragma once

// The setting as an unsigned decimal number, or the fallback when the key
// is not in the property database or its value is not such a number; both
// fallbacks write a debug line that begins with the owner's name.
int timeoutSetting(const char *owner, int fallback);
