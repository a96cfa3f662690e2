#pragma once

class QApplication;

// A frame around the control that has the keyboard focus where the style draws none of its own
// (tool buttons, lists, read-only texts, the default button): a keyboard user always sees
// where the next key goes.
namespace FocusFrame {

// From now on the frame follows the focus through every window of app.
void follow(QApplication &app);

} // namespace FocusFrame
