/*
 * Gives the program's errors one root class and a macro that declares further types differing only
 * in name and base. A handler for a base also catches what derives from it: catching EStreamError
 * covers EReadError and EFOpenError. KG_ASSERT throws into the same tree.
 */
#pragma once
// Exception types of the program. Where the original raised, we throw one of these.
#include <QtCore/QString>
#include <stdexcept>

class EKavroError : public std::runtime_error {
 public:
  explicit EKavroError(const QString& message)
      : std::runtime_error(message.toStdString()), Message(message) {}
  // The text as given, for Qt callers; what() returns the UTF-8 copy made in the constructor.
  QString Message;
};

// Base must already be declared and constructible from a QString, since the new constructor just
// forwards the message. The closing semicolon is part of the expansion, so uses need none.
#define KG_DECLARE_ERROR(Name, Base)                                   \
  class Name : public Base {                                           \
   public:                                                             \
    explicit Name(const QString& message) : Base(message) {}           \
  };

KG_DECLARE_ERROR(EStreamError, EKavroError)
KG_DECLARE_ERROR(EReadError, EStreamError)
KG_DECLARE_ERROR(EWriteError, EStreamError)
KG_DECLARE_ERROR(EFOpenError, EStreamError)
KG_DECLARE_ERROR(EFCreateError, EStreamError)
KG_DECLARE_ERROR(EInvalidGraphic, EKavroError)
KG_DECLARE_ERROR(EInvalidGraphicOperation, EKavroError)
KG_DECLARE_ERROR(EOutOfResources, EKavroError)
KG_DECLARE_ERROR(EConvertError, EKavroError)
KG_DECLARE_ERROR(EListError, EKavroError)
KG_DECLARE_ERROR(EAssertionFailed, EKavroError)
KG_DECLARE_ERROR(EAbort, EKavroError)
KG_DECLARE_ERROR(EThread, EKavroError)

// An internal check: raises EAssertionFailed carrying the source path, as the program's asserts did.
#define KG_ASSERT(cond, msg)                                                                  \
  do {                                                                                        \
    if (!(cond))                                                                              \
      throw EAssertionFailed(QString(msg) + QStringLiteral(" (") + QStringLiteral(__FILE__) + \
                             QStringLiteral(", line ") + QString::number(__LINE__) +          \
                             QStringLiteral(")"));                                            \
  } while (0)
