#pragma once
// Stopping the file digests (AppPaths::FileMd5 and the installer's check) when the program quits.

namespace zerlin {

/// Every file digest running on any thread stops at its next chunk and answers empty, and later
/// ones answer empty at once. For the end of the program only.
void CancelFileDigests();
bool FileDigestsCancelled();

}  // namespace zerlin
