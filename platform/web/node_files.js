// The command line under node flushes the player's files to the disk with node's own fsync:
// emscripten's, once its loops may sleep, looks for a mounted file system that files opened
// straight on the machine's do not have.
mergeInto(LibraryManager.library, {
  fd_sync: function(fd) {
    var stream = SYSCALLS.getStreamFromFD(fd);
    try {
      require('fs').fsyncSync(stream.nfd);
    } catch (e) {
      return (typeof ERRNO_CODES != 'undefined' && ERRNO_CODES[e.code]) || {{{ cDefine('EIO') }}};
    }
    return 0;
  },
});
