// Labels that name a field: a click on one puts the focus into its field.
#pragma once

namespace qitong::ui {

// From now on, a left click on a label that has a buddy (QLabel::setBuddy) gives the focus to
// the buddy, as its mnemonic (Alt + letter) does, when the buddy is enabled and shown. The click
// still reaches the label (links keep working). Installed once for the application; later calls
// do nothing. GUI thread, after the application object exists.
void FocusFieldsOnLabelClicks();

}  // namespace qitong::ui
