// exceptions.h - the class library's exception root and the kinds its routines raise.
#pragma once

#include <exception>

#include "rtl/types.h"

class Exception : public std::exception
{
public:
  explicit Exception(String AMessage) : FMessage(std::move(AMessage)) {}

  const String& Message() const { return FMessage; }
  void SetMessage(const String& AMessage) { FMessage = AMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  String FMessage;
};

// Each kind only narrows the type; its message says what went wrong.
class EAbort : public Exception { public: using Exception::Exception; };
class EConvertError : public Exception { public: using Exception::Exception; };
class EStreamError : public Exception { public: using Exception::Exception; };
class EFCreateError : public EStreamError { public: using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { public: using EStreamError::EStreamError; };
class EReadError : public EStreamError { public: using EStreamError::EStreamError; };
class EWriteError : public EStreamError { public: using EStreamError::EStreamError; };
class EFilerError : public EStreamError { public: using EStreamError::EStreamError; };
class EClassNotFound : public EFilerError { public: using EFilerError::EFilerError; };
class EListError : public Exception { public: using Exception::Exception; };
class EStringListError : public Exception { public: using Exception::Exception; };
class EInvalidOperation : public Exception { public: using Exception::Exception; };
class EComponentError : public Exception { public: using Exception::Exception; };
class EThread : public Exception { public: using Exception::Exception; };
class EOutOfResources : public Exception { public: using Exception::Exception; };
class EOutOfMemory : public Exception { public: using Exception::Exception; };
class EAssertionFailed : public Exception { public: using Exception::Exception; };
// A virtual routine its class leaves abstract was called: "Abstract Error".
class EAbstractError : public Exception { public: using Exception::Exception; };
class EInOutError : public Exception { public: using Exception::Exception; };
