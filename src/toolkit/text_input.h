#pragma once

class QLineEdit;
class QWidget;

namespace toolkit {

// A text field that takes texts of any length, as the store does, and whose pending input
// method composition commitComposition() can finish.
void setUpTextField(QLineEdit* edit);
// The same watch on a widget that passes its input method events on to a text field of its
// own (an editable combo box).
void watchComposition(QWidget* widget);

// Finishes the syllable an input method is composing, so that a handler reads the whole text
// as shown. Asks the platform first; a field whose composition is still pending after that
// gets the composed text committed as it stands.
void commitComposition();

} // namespace toolkit
