"""The end-to-end tests' one harness: the real Horix.exe under Wine in Xvfb,
watched through probe.exe and driven with the real mouse and keyboard.

  waiting       wait_until, the one poll of every wait, and hold
  spawn         the one start of a Windows program under Wine (exe,
                environment, file-size limit) and wine_path
  constants     Windows' own numbers, and the program's control ids read
                from res/resource.h
  records       the files Horix keeps (T.dat, the settings records), their
                reading, and the one writer that seeds a folder with them
  clock         the fake clock (libfaketime) a run can be given
  time_model    the four numbers the windows show for a target and a clock
  probe_client  the talk with probe.exe and the windows it reports
  x_display     the X display (ctypes over libX11), shared with the benchmark
  desktop       the user's side: xdotool input, screenshots, the pointer park
  ink           ink and backdrop pixels of a number window
  number_reader which number a window shows, read off the screen
  process       HorixRun (one run: start, windows, message boxes, every
                input on a digit through one loop, drags, a kill)
  dialog        the settings dialog and the platform's choosers
  file_holder   another program that holds files open, with the access and
                sharing a sync client, a scanner or a locking program gives
  file_watch    the changes to a folder's files as they happen (inotify),
                each with its moment
  process_cost  what a Wine process costs the Linux side (/proc): CPU time,
                private memory; shared with the benchmark
  leaks         the one leak verdict: a count before against after, with
                the Wine deviations a case names as its only allowance
"""
