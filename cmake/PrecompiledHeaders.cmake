# Headers that most sources of a target include, parsed once for the target rather than once per source.
set(JUV_STANDARD_HEADERS
  <algorithm> <array> <cstring> <filesystem> <functional> <map> <memory> <mutex> <optional> <string>
  <string_view> <vector>)
set(JUV_QT_WIDGETS_HEADERS
  <QApplication> <QComboBox> <QDialog> <QFrame> <QGridLayout> <QHBoxLayout> <QHeaderView> <QLabel>
  <QLineEdit> <QMouseEvent> <QPlainTextEdit> <QPushButton> <QTreeWidget> <QVBoxLayout>)

function(juv_precompile_standard_headers target)
  target_precompile_headers(${target} PRIVATE ${JUV_STANDARD_HEADERS})
endfunction()

# For the windows and the code that drives them.
function(juv_precompile_qt_headers target)
  target_precompile_headers(${target} PRIVATE ${JUV_QT_WIDGETS_HEADERS} ${JUV_STANDARD_HEADERS})
endfunction()
