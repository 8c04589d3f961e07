#!/bin/sh
# door-callback.sh NODE: the board runs this as the call-back door of node
# NODE, in place of a DOS batch file. The node's directory holds tn.cfg and
# the EXITINFO.BBS the board wrote for the caller; the exit code tells the
# board what to do next (tornelle(1), EXIT STATUS).
node=${1:?usage: door-callback.sh NODE}
cd "/bbs/node$node" || exit 1
tornelle tn.cfg
code=$?
case $code in
  0) ;;                   # validated: the board reads EXITINFO.BBS back
  2|4|5|7|11) ;;          # not upgraded: back to the board
  8|9|10) exit 1 ;;       # inactive, or nobody on line: the board logs off
  *) logger -t tornelle "node $node: door setup problem, exit code $code" ;;
esac
exit 0
