| A trackloader as games carry them, run from the load address: trackloader.i holds its
| code and the results it leaves at RESULTS.
	.include "hw.i"
	.text
	.include "trackloader.i"
