{
	"aggs" :{
		"myAggs":{
			"filter" : {
				"bool" : {
					"must" : %1
				}
			},
			"aggs": {
				%2
			}
		}
	}
}



