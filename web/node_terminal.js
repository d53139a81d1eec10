// tessaline-cli.js on the real file system: a standard stream is a terminal
// only when node's own is one, so that the progress line shows on a
// terminal and never goes into a file or a pipe (as the native program
// does). Emscripten would call every standard stream a terminal.
mergeInto(LibraryManager.library, {
  fd_fdstat_get__sig: 'iii',
  fd_fdstat_get__deps: ['$FS', '$SYSCALLS'],
  fd_fdstat_get: function(fd, pbuf) {
    var stream = SYSCALLS.getStreamFromFD(fd);
    // WASI file types: 2 character device, 3 directory, 4 regular file, 7 symbolic link.
    var type = fd <= 2 ? (require('tty').isatty(fd) ? 2 : 4) :
               FS.isDir(stream.mode) ? 3 : FS.isLink(stream.mode) ? 7 : 4;
    HEAP8[pbuf >> 0] = type;
    return 0;
  },
});
