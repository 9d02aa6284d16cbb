#pragma once

class QLineEdit;

namespace norvik {

// Checks that an edit holds a number ("." in any locale). A number gives true; no edit gives false.
// Lenient: an empty text passes and an unconvertible one is replaced by "0.00" and passes.
// Otherwise (empty or not a number) the text is selected, the edit takes the focus when it can,
// a beep sounds and the result is false.
bool CheckFloatEdit(QLineEdit *Edit, bool Lenient);

} // namespace norvik
