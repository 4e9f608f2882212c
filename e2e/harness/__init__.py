"""Driving the shipped program from outside, as a person would: the pieces every suite shares.

poll     bounded waits on a condition, and the one exception a failed check raises
screen   keys, clicks, windows, screenshots and reading the screen back with OCR
dialogs  choosing a file in the real GTK dialogs by pasting its path
program  one run of a program with its own home folder: its window, its debug.log, its exit
media    test clips, made once and kept for the next suite that asks for the same one
world    what a suite needs around it (window manager, screen, fonts, tools), checked first
suite    a list of scenarios run in order, each reported, one failure never stopping the rest
"""
