# The guide's pictures in the dark style: the same drawings with the dark
# palette. Surfaces (white boxes) darken first; white marks, knobs and the
# pointer stay white. Applied at build time (Velmora/Screens/CMakeLists.txt).
s/\(<rect[^>]*\)fill="#fff"/\1fill="#3a3a3a"/g
s/"#f3f5f4"/"#262827"/g
s/"#ebedec"/"#2f3130"/g
s/"#e6e8e7"/"#343635"/g
s/"#d5d8d6"/"#555756"/g
s/"#dcdfdd"/"#4c4e4d"/g
s/"#cfd2d0"/"#5a5c5b"/g
s/"#d8dad9"/"#4a4c4b"/g
s/"#dfe1e0"/"#454746"/g
s/"#dedfdf"/"#505251"/g
s/"#c9cccb"/"#606261"/g
s/"#c0c3c1"/"#6a6c6b"/g
s/"#333"/"#eeeeee"/g
s/"#444"/"#d0d0d0"/g
s/"#555"/"#bbbbbb"/g
s/"#777"/"#a8a8a8"/g
s/"#f9e2a5"/"#5a4a1c"/g
s/"#9c6e03"/"#f6d32d"/g
s/"#cfe9dc"/"#1f4a35"/g
s/"#d7efe2"/"#23503a"/g
s/"#e3f3ea"/"#1c4331"/g
s/"#b9e3cd"/"#2a6147"/g
s/"#1a5f3f"/"#8ff0a4"/g
