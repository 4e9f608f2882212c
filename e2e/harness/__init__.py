"""Driving the shipped program from outside, as a person would: the pieces every suite shares.

poll        bounded waits on a condition, and the one exception a failed check raises
screen      keys, clicks, windows, screenshots and reading the screen back with OCR
dialogs     choosing a file in the real GTK dialogs by pasting its path
program     one run of a program with its own home folder: its window, its debug.log, its exit
log_text    debug.log's messages as the page sent them
media       test clips, made once and kept for the next suite that asks for the same one
drag        files dragged onto a window from another X client
desktop     a private session bus with stand-ins for the file manager and notification service
atspi       the program as a screen reader meets it, over AT-SPI
world       what a suite needs around it (window manager, screen, fonts, tools), checked first
suite       a list of scenarios run in order, each reported, one failure never stopping the rest
acceptance  what the acceptance scenarios share: their clips, the program's run, one file's steps
"""
