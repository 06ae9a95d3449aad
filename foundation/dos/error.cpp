// DOS error codes (as FERROR() and the open-error handler report them) and the DOS layer's exception.
#include "foundation/dos/error.h"

#include <cerrno>

namespace kestrel::dos {

std::string error_text(int code) {
  switch (code) {
    case kNoError:
      return "No error";
    case kInvalidFunction:
      return "Invalid function";
    case kFileNotFound:
      return "File not found";
    case kPathNotFound:
      return "Path not found";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kAccessDenied:
      return "Access denied";
    case kInvalidHandle:
      return "Invalid handle";
    case kInsufficientMemory:
      return "Insufficient memory";
    case kInvalidAccess:
      return "Invalid access code";
    case kInvalidData:
      return "Invalid data";
    case kInvalidDrive:
      return "Invalid drive specification";
    case kRemoveCurrentDir:
      return "Attempt to remove the current directory";
    case kNotSameDevice:
      return "Not same device";
    case kWriteProtected:
      return "Write-protected disk";
    case kDriveNotReady:
      return "Drive not ready";
    case kSeekError:
      return "Seek error";
    case kWriteFault:
      return "Write fault";
    case kReadFault:
      return "Read fault";
    case kGeneralFailure:
      return "General failure";
    case kDiskFull:
      return "Disk full";
    case kFileExists:
      return "File exists";
    default:
      return "DOS error " + std::to_string(code);
  }
}

int error_from_errno(int err) {
  switch (err) {
    case 0:
      return kNoError;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kInsufficientMemory;
    case EINVAL:
      return kInvalidFunction;
    case EXDEV:
      return kNotSameDevice;
    case EROFS:
      return kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EEXIST:
      return kFileExists;
    case EIO:
      return kWriteFault;
    default:
      return kGeneralFailure;
  }
}

}  // namespace kestrel::dos
