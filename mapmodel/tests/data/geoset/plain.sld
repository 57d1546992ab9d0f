<StyledLayerDescriptor version="1.0.0">
<NamedLayer><Name>points</Name><UserStyle><FeatureTypeStyle>
<Rule><Title>t</Title><PointSymbolizer><Graphic><Mark><WellKnownName>star</WellKnownName><Stroke><CssParameter name="stroke">#00ff00</CssParameter></Stroke></Mark><Size>9</Size></Graphic></PointSymbolizer></Rule>
<Rule><TextSymbolizer><Label><PropertyName>ID</PropertyName></Label><Font><CssParameter name="font-family">Verdana</CssParameter><CssParameter name="font-size">8</CssParameter><CssParameter name="font-style">italic</CssParameter></Font><LabelPlacement><PointPlacement><AnchorPoint><AnchorPointX>1</AnchorPointX><AnchorPointY>0</AnchorPointY></AnchorPoint></PointPlacement></LabelPlacement></TextSymbolizer></Rule>
</FeatureTypeStyle><FeatureTypeStyle><Rule><LineSymbolizer><Stroke><CssParameter name="stroke-width">2</CssParameter><GraphicStroke><Graphic><Mark><WellKnownName>cross</WellKnownName></Mark></Graphic></GraphicStroke></Stroke></LineSymbolizer></Rule></FeatureTypeStyle></UserStyle></NamedLayer>
<NamedLayer><Name>grid</Name><UserStyle><FeatureTypeStyle><Rule><RasterSymbolizer><Opacity/></RasterSymbolizer></Rule></FeatureTypeStyle></UserStyle></NamedLayer>
</StyledLayerDescriptor>
