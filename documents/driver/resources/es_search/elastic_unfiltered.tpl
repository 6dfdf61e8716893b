{
	"_source" : {
		"exclude" : ["contents","containers"]
	},
	"size" : %1,
	"sort" :  [
		{
			"%2" :
			{
				"order" : "%3"
			}
		}
	],
	"query" : %4
}