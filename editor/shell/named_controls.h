// named_controls.h - the controls of the tool windows made with the object name by which the
// window tool and the tests find them: a line edit, a check box, a push button that is never the
// window's default, a combo box, a list box, a tool button.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

inline QLineEdit* NamedEdit(QWidget* AParent, const char* AName, const char* AText = "")
{
  auto* Edit = new QLineEdit(AText, AParent);
  Edit->setObjectName(AName);
  return Edit;
}

inline QCheckBox* NamedCheckBox(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Box = new QCheckBox(ACaption, AParent);
  Box->setObjectName(AName);
  return Box;
}

inline QPushButton* NamedPushButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  Button->setAutoDefault(false);
  return Button;
}

inline QComboBox* NamedComboBox(QWidget* AParent, const char* AName)
{
  auto* Combo = new QComboBox(AParent);
  Combo->setObjectName(AName);
  return Combo;
}

// AMultiSelect: several lines with Ctrl and Shift clicks.
inline QListWidget* NamedListBox(QWidget* AParent, const char* AName, bool AMultiSelect = false)
{
  auto* List = new QListWidget(AParent);
  List->setObjectName(AName);
  List->setSelectionMode(AMultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  return List;
}

inline QToolButton* NamedToolButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QToolButton(AParent);
  Button->setObjectName(AName);
  Button->setText(ACaption);
  return Button;
}
